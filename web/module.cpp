// The web page's entry points: one maze at a time, made from a command line
// by the program's own option reader and stages, kept in memory so that the
// page can ask for its cells, the route to a clicked cell, and the pages the
// command line would write.
//
// Messages go to standard output and standard error exactly as in the
// program; the page shows what the module prints.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/book.h"
#include "app/maze_run.h"
#include "app/run.h"
#include "maze/maze.h"
#include "output/formats.h"
#include "output/sink.h"

namespace {

// The maze the page shows: the finished maze's record, in run.maze.
struct WebMaze {
  MazeRun run;
  Pages pages;                  // the drawing as the program writes it, with its recipe
  std::vector<double> corners;  // x0 y0 x1 y1 x2 y2 per cell
  std::vector<int32_t> ends;    // the end cells: red (where routes start), then green
  std::vector<int32_t> route;   // the last route asked for, in cell order
  std::string output;           // the last page written
  double layout[5] = {};        // page width, height, scale, dx, dy
};

WebMaze maze;
// What was wrong with the last command line to make a maze, when an option
// was refused: the page shows it beside the option's control.
OptionProblem refusal;
std::string refusal_json;
// The point sources of the last command line to make a maze that failed,
// as TrimazeFailedSources gives them.
std::string failed_json = "[]";
std::string words_json;

// text as a JSON string, quoted.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The rows of a table of words as a JSON array of {word, label, usual}.
template <typename T, size_t N>
std::string WordsJson(const WordRow<T> (&rows)[N]) {
  std::string out = "[";
  for (size_t k = 0; k < N; ++k)
    out += std::string(k > 0 ? ", " : "") + "{\"word\": " + Json(rows[k].word) +
           ", \"label\": " + Json(rows[k].label) +
           ", \"usual\": " + (rows[k].usual ? "true" : "false") + "}";
  return out + "]";
}

// The failed sources of line (their places among its point sources) as a
// JSON array of {"index", "option" ("-u", "--fill", "-i", ...), "value"
// (its first value)}.
std::string FailedSourcesJson(const CommandLine& line, const std::vector<size_t>& failed) {
  std::string out = "[";
  for (size_t k = 0; k < failed.size(); ++k) {
    const PointSource& source = line.sources[failed[k]];
    std::string option = source.letter == 'f' ? "--fill" : std::string("-") + source.letter;
    out += std::string(k > 0 ? ", " : "") + "{\"index\": " + std::to_string(failed[k]) +
           ", \"option\": " + Json(option) + ", \"value\": " + Json(source.first) + "}";
  }
  return out + "]";
}

void Release() {
  FreeMaze(&maze.run);
  maze = WebMaze();
}

// As the program's run up to the output, with no file made: -o, -g and
// --format are checked and then ignored, since the page asks for each page
// itself. A point source that failed has printed its message; the maze of
// the others is still shown.
int Make(int argc, char** argv) {
  Release();
  CommandLine config;
  if (AcceptCommandLine(argc, argv, &config, nullptr, &refusal) != kParseRun) return 1;
  uint32_t seed = config.seeded ? config.seed : ClockSeed();
  int status = 0;
  int made = MakeMaze(config, seed, nullptr, &maze.run, &status);
  failed_json = FailedSourcesJson(config, maze.run.failed_sources);
  if (made != 0 || DrawMaze(config, maze.run, seed, 1, &maze.pages) != 0) return 1;
  const FinishedMaze& finished = maze.run.maze;
  for (const Triangle* t : finished.cells)
    for (const Point* p : t->vertex) {
      maze.corners.push_back(p->x);
      maze.corners.push_back(p->y);
    }
  maze.ends.push_back(finished.from);
  if (finished.to >= 0) maze.ends.push_back(finished.to);
  const PageLayout& layout = maze.pages.layout;
  maze.layout[0] = layout.width;
  maze.layout[1] = layout.height;
  maze.layout[2] = layout.scale;
  maze.layout[3] = layout.dx;
  maze.layout[4] = layout.dy;
  return 0;
}

// The files of this command line as the program writes them, through the
// same publishing path (app/book.h): a book, a maze with its answer after
// it, or a single maze's page, into the files its -o names.
int Book(int argc, char** argv) {
  CommandLine config;
  OutputPlan plan;
  ParseResult parsed = AcceptCommandLine(argc, argv, &config, &plan, &refusal);
  int status = 1;
  if (parsed == kParseRun && config.viewer) {
    std::fputs("The page shows the maze itself: -g has no window here\n", stderr);
  } else if (parsed == kParseRun) {
    uint32_t seed = config.seeded ? config.seed : ClockSeed();
    status = RunBook(config, plan, seed, nullptr);
  }
  CloseOutputs(&plan);
  return status;
}

// The shown maze's page in format, with or without its solution, as a -o
// file of that format gets it from the program.
int Write(Format format, bool with_solution, const char* name) {
  if (CheckPage(maze.pages, format, name) != 0) return 1;
  Sink sink;
  if (WriteFormat(format, maze.pages, with_solution, &sink) != 0) {
    std::fprintf(stderr, "Error writing %s\n", name);
    return 1;
  }
  maze.output.swap(sink.buffer);
  return 0;
}

// Runs one call of the page's: step's status, or 1 after "Out of memory"
// when memory ran out. Both streams are flushed, since the page reads what
// they printed as soon as the call returns.
template <typename Step>
int PageCall(Step step) {
  int status;
  try {
    status = step();
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory\n", stderr);
    status = 1;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

}  // namespace

extern "C" {

// Makes the maze of the command line (argv[0] is the program's name).
// Returns 0, or 1 when a stage failed (its message already printed).
EMSCRIPTEN_KEEPALIVE int TrimazeMake(int argc, char** argv) {
  refusal = OptionProblem{};
  failed_json = "[]";
  int status = PageCall([&] { return Make(argc, argv); });
  if (status != 0) Release();
  return status;
}

// The last refused option of TrimazeMake or TrimazeBook as a JSON object: {"option",
// "value", "reason" (OptionProblem::Reason's name without its k: "BadValue",
// "Unknown", "NoValue", "MissingValue", "Conflict", "NoOptions"), "line"
// (the one line the program printed, without its newline)}; "" when the
// last command line was not refused for an option.
EMSCRIPTEN_KEEPALIVE const char* TrimazeRefusal() {
  static const char* const kReasons[] = {"BadValue",     "Unknown",  "NoValue",
                                         "MissingValue", "Conflict", "NoOptions"};
  refusal_json.clear();
  if (refusal.line.empty() && refusal.option.empty()) return refusal_json.c_str();
  std::string line = refusal.line;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  refusal_json = "{\"option\": " + Json(refusal.option) + ", \"value\": " + Json(refusal.value) +
                 ", \"reason\": " + Json(kReasons[refusal.reason]) + ", \"line\": " + Json(line) +
                 "}";
  return refusal_json.c_str();
}

// The point sources of the last TrimazeMake that failed, in the order of
// their "...() failed" lines, as a JSON array of {"index" (the source's
// place among the command line's point sources, from 0), "option" ("-u",
// "--fill", "-i", ...), "value" (its first value)}.
EMSCRIPTEN_KEEPALIVE const char* TrimazeFailedSources() { return failed_json.c_str(); }

// The words the page offers for its choices, as the option parser takes
// them, from the tables that mean them: {"carve": [...], "ends": [...],
// "places": [...], "answers": [...], "start", "goal"}, each row {"word",
// "label", "usual"}; "start" and "goal" are the places the ends default to.
EMSCRIPTEN_KEEPALIVE const char* TrimazeWords() {
  if (words_json.empty())
    words_json = "{\"carve\": " + WordsJson(kCarveStyles) +
                 ", \"ends\": " + WordsJson(kEndsStyles) + ", \"places\": " + WordsJson(kPlaces) +
                 ", \"answers\": " + WordsJson(kAnswersPlaces) +
                 ", \"start\": " + Json(RowOf(kPlaces, MazeStyle{}.start.kind)->word) +
                 ", \"goal\": " + Json(RowOf(kPlaces, MazeStyle{}.goal.kind)->word) + "}";
  return words_json.c_str();
}

EMSCRIPTEN_KEEPALIVE int TrimazeCellCount() { return static_cast<int>(maze.run.maze.cells.size()); }
EMSCRIPTEN_KEEPALIVE const double* TrimazeCorners() { return maze.corners.data(); }
EMSCRIPTEN_KEEPALIVE int TrimazeEndCount() { return static_cast<int>(maze.ends.size()); }
EMSCRIPTEN_KEEPALIVE const int32_t* TrimazeEnds() { return maze.ends.data(); }
EMSCRIPTEN_KEEPALIVE const double* TrimazeLayout() { return maze.layout; }

// The viewer's route: the cells from the red end cell to cell, both
// included, in cell order, or none when they are not joined. Returns the
// count; the cells are at TrimazeRoute().
EMSCRIPTEN_KEEPALIVE int TrimazeFindRoute(int cell) {
  maze.route.clear();
  int status = PageCall([&] {
    RouteFrom(&maze.run.maze, cell, &maze.route);
    std::sort(maze.route.begin(), maze.route.end());
    return 0;
  });
  return status == 0 ? static_cast<int>(maze.route.size()) : 0;
}
EMSCRIPTEN_KEEPALIVE const int32_t* TrimazeRoute() { return maze.route.data(); }

// Writes the page as the program would for this command line, in the
// format --format names so ("ps", "svg", "pdf"; this build has no PNG
// writer); name is the file's name for messages. Returns the byte count
// (-1 on failure, reported when a writer failed); the bytes are at
// TrimazeOutput().
EMSCRIPTEN_KEEPALIVE int TrimazeWrite(const char* format_name, int with_solution,
                                      const char* name) {
  maze.output.clear();
  int status = PageCall([&] {
    Format format;
    if (maze.run.tree == nullptr || ParseFormat(format_name, &format) != 0) return 1;
    return Write(format, with_solution != 0, name);
  });
  return status == 0 ? static_cast<int>(maze.output.size()) : -1;
}
EMSCRIPTEN_KEEPALIVE const char* TrimazeOutput() { return maze.output.data(); }

// Whether the shown maze's page can be written in the format --format names
// so, by the program's own limits (a PNG's pixels too), though this build
// has no PNG writer: 0, or 1 after "Can not write NAME: reason" (or with no
// maze, or a format it does not know).
EMSCRIPTEN_KEEPALIVE int TrimazeCheckPage(const char* format_name, const char* name) {
  return PageCall([&] {
    Format format;
    if (maze.run.tree == nullptr || ParseFormat(format_name, &format) != 0) return 1;
    return CheckPage(maze.pages, format, name);
  });
}

// Writes the book of the command line (argv[0] is the program's name) to
// the file its -o names, as the program would; the maze shown stays as it
// is. Returns the program's exit status: 1 when an option was refused or a
// maze or the write failed (reported).
EMSCRIPTEN_KEEPALIVE int TrimazeBook(int argc, char** argv) {
  refusal = OptionProblem{};
  return PageCall([&] { return Book(argc, argv); });
}

}  // extern "C"
