#include "app/run.h"

#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>

#include "app/book.h"
#include "app/json_messages.h"
#include "app/maze_run.h"
#include "app/options.h"
#include "app/output_file.h"
#include "app/output_plan.h"
#include "app/standard_streams.h"
#include "core/messages.h"
#include "core/progress.h"
#include "viewer/viewer.h"

namespace {

// A one-maze run ends the process, which gives its memory back whole:
// freeing the mesh's records, the vertex lists and the points first would
// walk hundreds of megabytes at a million points (about 60 ms) for
// nothing. Builds with a leak checker (the address sanitizer brings one)
// free them as before, so that a leak of anything else still shows; books
// (many mazes in one process), the viewer, the web module and the tests
// free every maze.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreeBeforeExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool kFreeBeforeExit = true;
#else
constexpr bool kFreeBeforeExit = false;
#endif
#else
constexpr bool kFreeBeforeExit = false;
#endif

// Writes the page for CommitPages. Returns 0, or 1 after a message.
int WritePage(const OutputFile& out, Format format, const Pages& pages, bool with_solution,
              Progress* progress, PageWriter* page) {
  SetProgressStage(
      progress,
      ("writing " + std::string(out.name != nullptr ? out.name : "standard output")).c_str());
  if (StartPage(out, page) != 0) return 1;
  Sink sink;
  sink.file = page->stream;
  int failed = WriteFormat(format, pages, with_solution, &sink);
  return ClosePage(page, failed != 0);
}

// A single output carries the solution; with a solution file, the output
// gets the maze alone. A page too large for its format is reported before
// anything is written.
int WriteOutputs(const RunConfig& config, const MazeRun& maze, uint32_t seed, Progress* progress) {
  Pages pages;
  if (MakePages(config, maze, seed, config.label ? Caption(1, seed) : "", &pages) != 0) return 1;
  const OutputFile* outputs[] = {&config.output, config.has_solution ? &config.solution : nullptr};
  for (const OutputFile* out : outputs) {
    if (out == nullptr) continue;
    std::string problem = PagesProblem(pages, FormatOfOutput(config, out->name));
    if (problem.empty()) continue;
    std::fprintf(MessageStream(), "Can not write %s: %s\n",
                 out->name != nullptr ? out->name : "standard output", problem.c_str());
    return 1;
  }
  // The maze and its answer are put in place together, once both are
  // written; a maze whose answer failed is put in place alone.
  const OutputFile& first = config.output;
  Format format = FormatOfOutput(config, first.name);
  PageWriter maze_page, answer_page;
  PageWriter* written[] = {&maze_page, &answer_page};
  if (!config.has_solution) {
    bool shaded = config.answers != Answers::kNone;
    if (WritePage(first, format, pages, shaded, progress, &maze_page) != 0) return 1;
    return CommitPages(written, 1);
  }
  if (WritePage(first, format, pages, false, progress, &maze_page) != 0) return 1;
  if (WritePage(config.solution, FormatOfOutput(config, config.solution.name), pages, true,
                progress, &answer_page) != 0) {
    CommitPages(written, 1);
    return 1;
  }
  return CommitPages(written, 2);
}

int RunOne(const RunConfig& config, uint32_t seed, int argc, char** argv, Progress* progress) {
  // Any stage that fails makes the status 1; warnings do not. A maze left
  // for the exit (kFreeBeforeExit) is held where a memory checker still
  // finds what it holds.
  static MazeRun left_for_exit;
  MazeRun own;
  MazeRun& maze = kFreeBeforeExit || config.viewer ? own : left_for_exit;
  int status = 0;
  bool json = config.stats == StatsForm::kJson;  // the messages as JSON objects too
  int made;
  {
    JsonMessageScope messages(json, 1, seed, progress);
    made = MakeMaze(config, seed, progress, &maze, &status);
  }
  if (made == 0) {
    if (config.stats != StatsForm::kNone)
      std::fputs(StatsLine(config.stats, 1, seed, maze.stats).c_str(), stderr);
    if (config.viewer) {
      StopProgress(progress);
      InitViewer(&argc, argv);
      ViewerEnds ends;
      ends.by_role = EndsByRole(config);
      ends.openings = config.ends == EndsStyle::kOpenings;
      ViewerCarving carving{true, maze.before_carving, maze.style};
      if (ViewMaze(&maze.tree, &maze.points, maze.bounds, ends, carving) != 0) status = 1;
    } else {
      JsonMessageScope messages(json, 1, seed, progress);
      if (WriteOutputs(config, maze, seed, progress) != 0) status = 1;
    }
  }
  if (&maze == &own) FreeMaze(&maze);
  return status;
}

int Run(int argc, char** argv) {
  CatchInterrupts();
  RunConfig config;
  ParseResult parsed = ParseOptions(argc, argv, &config);
  if (parsed != kParseRun) {
    int status = parsed == kParseDone ? 0 : 1;
    // The answer to --help or --version is lost on a closed standard
    // output, which fails as a page would.
    if (parsed == kParseDone && ClosedAtStart(1)) {
      std::fputs("Error writing standard output\n", stderr);
      status = 1;
    }
    return CloseStreams(&config) != 0 ? 1 : status;
  }
  uint32_t seed = config.seeded ? config.seed : ClockSeed();

  // The status line only on a terminal, so that logs and captured output
  // stay as they are.
  Progress line;
  Progress* progress = nullptr;
  if (!config.quiet && isatty(2) && !ClosedAtStart(2)) {
    progress = &line;
    StartProgress(progress, 2);
  }
  // The answers after the maze make a file of pages, as a book does.
  bool pages = config.count > 1 || (config.answers == Answers::kAfter && !config.viewer);
  int status = pages ? RunBook(config, seed, progress) : RunOne(config, seed, argc, argv, progress);
  StopProgress(progress);
  // Standard output's last failure belongs to a book's file, or to the one
  // maze.
  JsonMessageScope messages(config.stats == StatsForm::kJson, pages ? 0 : 1, seed, nullptr);
  if (CloseStreams(&config) != 0) status = 1;
  return status;
}

}  // namespace

int RunTrimaze(int argc, char** argv) {
  SecureStandardStreams();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory\n", stderr);
    return 1;
  }
}
