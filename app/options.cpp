#include "app/options.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/sizes.h"
#include "output/caption.h"
#include "points/point_sources.h"
#include "shapes/shape_file.h"

namespace {

const char kBanner[] = "trimaze 1.0 - triangle maze generator";
const char kVersion[] = "trimaze 1.0";

// One option as read: its values, and the point source its row records.
struct Values {
  char source;  // the row's point source, 0 for none
  const char* v[3];
  int count;
};

// Sets the option's values in *line. Returns 0, or 1 with the refusal's
// line (its newline included) in *refusal.
using Handler = int (*)(CommandLine* line, const Values& values, std::string* refusal);

// Where an option's refusal is reported, or that the option answers the
// command line by itself.
enum class Pass {
  kValue,    // its refusal is reported before the output plan's checks, which its value may
             // decide (the count and the format of the files)
  kInOrder,  // its refusal is reported where it stands, after the plan's checks and the
             // "Can not create" line of an earlier -o
  kAlone,    // answers the command line by itself (--help, --version): reading stops there
};

// Whether an option goes into the drawing's recipe, given line as the whole
// command line leaves it.
using InRecipe = bool (*)(const CommandLine& line);

// Whether an option is an -o, whose files are probed before a refusal that
// stands after it (the handlers of -o, -g and the point files record them
// for the output plan, app/output_plan.h).
enum class PlanRole { kNone, kOutput };

struct OptionRow {
  char letter;           // single-letter form, 0 for none
  const char* name;      // long form without its "--", none for none
  int need;              // values that must follow
  bool optional_second;  // a further value is taken when it does not begin with '-'
  const char* usage;     // lines of the -h text; none for the options only --help lists
  bool block_end;        // the -h text has an empty line after this option's lines
  const char* argument;  // for --help: how the value is written, none when there is none
  const char* help;      // for --help: one line on what the long option does (after words)
  Handler handler;       // none for an option that answers by itself
  Pass pass;
  InRecipe recipe = nullptr;  // none for an option that does not shape the drawing
  char source = 0;            // the point source it records (points/point_sources.h), 0 for none
  PlanRole plan = PlanRole::kNone;
  Reading answer = Reading::kRun;  // what an option of Pass::kAlone answers
  // The words the value may be, listed in --help before help; none where
  // help says it all.
  std::string (*words)() = nullptr;
  // Read before the other options of its pass: --shape reads its file by it.
  bool before_shape = false;
};

int Quiet(CommandLine* line, const Values&, std::string*) {
  line->quiet = true;
  return 0;
}
int Seed(CommandLine* line, const Values& values, std::string*) {
  line->seeded = true;
  line->seed = ToSeed(values.v[0]);
  return 0;
}
// -g and -o are recorded in order (CommandLine::files): the output plan
// tells from that order which files get pages.
int Viewer(CommandLine* line, const Values&, std::string*) {
  line->viewer = true;
  line->files.push_back({FileOption::kViewer, {nullptr, nullptr}, 0});
  return 0;
}
int Output(CommandLine* line, const Values& values, std::string*) {
  line->files.push_back({FileOption::kOutput, {values.v[0], values.v[1]}, values.count});
  return 0;
}
int RangeX(CommandLine* line, const Values& values, std::string* refusal);
int RangeY(CommandLine* line, const Values& values, std::string* refusal);
int Source(CommandLine* line, const Values& values, std::string*) {
  line->sources.push_back({values.source, values.v[0], values.count > 1 ? values.v[1] : nullptr});
  if (FindPointSource(values.source)->reads_file)
    line->files.push_back({FileOption::kPointFile, {values.v[0], nullptr}, 1});
  return 0;
}
int FillOption(CommandLine* line, const Values& values, std::string* refusal) {
  if (IsFillCount(values.v[0])) return Source(line, values, refusal);
  *refusal = "Option --fill takes a whole number of points, e.g. 3000 or 1e6\n";
  return 1;
}
int FormatOption(CommandLine* line, const Values& values, std::string* refusal);
int Paper(CommandLine* line, const Values& values, std::string* refusal);
int Margin(CommandLine* line, const Values& values, std::string* refusal);
int LineWidth(CommandLine* line, const Values& values, std::string* refusal);
int Dpi(CommandLine* line, const Values& values, std::string* refusal);
int Count(CommandLine* line, const Values& values, std::string* refusal);
int Label(CommandLine* line, const Values&, std::string*) {
  line->label = true;
  line->page.caption_room = kCaptionRoom;
  return 0;
}
int Jobs(CommandLine* line, const Values& values, std::string* refusal);
int Carve(CommandLine* line, const Values& values, std::string* refusal);
int BraidShare(CommandLine* line, const Values& values, std::string* refusal);
int Stats(CommandLine* line, const Values& values, std::string* refusal);
int AnswersOption(CommandLine* line, const Values& values, std::string* refusal);
int EndsOption(CommandLine* line, const Values& values, std::string* refusal);
int StartOption(CommandLine* line, const Values& values, std::string* refusal);
int GoalOption(CommandLine* line, const Values& values, std::string* refusal);
int ShapeOption(CommandLine* line, const Values& values, std::string* refusal);
int ThresholdOption(CommandLine* line, const Values& values, std::string* refusal);
int Invert(CommandLine* line, const Values&, std::string*) {
  line->silhouette.invert = true;
  line->silhouette.chosen = true;
  return 0;
}
int CellsOption(CommandLine* line, const Values& values, std::string* refusal);
int CellSizeOption(CommandLine* line, const Values& values, std::string* refusal);

// The lists of words that --help gives, from the tables of the settings.
std::string FormatWords() { return FormatNames(); }
std::string CarveWords() { return NotedList(kCarveStyles); }
std::string AnswersWords() { return NotedList(kAnswersPlaces); }
std::string EndsWords() { return NotedList(kEndsStyles); }
// --help names a few of the places, the default first, then the other
// sides and a corner on the far side; the rest are left to "...".
std::string PlaceWords(PlaceKind usual, const PlaceKind (&more)[4]) {
  std::string words = std::string(RowOf(kPlaces, usual)->word) + " (default)";
  for (PlaceKind kind : more) words += std::string(", ") + RowOf(kPlaces, kind)->word;
  return words + ", ...";
}
std::string StartWords() {
  return PlaceWords(MazeStyle{}.start.kind,
                    {PlaceKind::kTop, PlaceKind::kLeft, PlaceKind::kRight, PlaceKind::kTopLeft});
}
std::string GoalWords() {
  return PlaceWords(MazeStyle{}.goal.kind, {PlaceKind::kBottom, PlaceKind::kLeft, PlaceKind::kRight,
                                            PlaceKind::kBottomRight});
}

bool Always(const CommandLine&) { return true; }
// --carve, --braid and --ends stay out of the recipe when the last of them
// asks for what the drawing is without them.
bool UnlessSweep(const CommandLine& line) { return line.maze.carve != CarveStyle::kSweep; }
bool UnlessNoBraid(const CommandLine& line) { return line.maze.braid != 0; }
bool UnlessCells(const CommandLine& line) { return line.ends != EndsStyle::kCells; }

constexpr Pass kValue = Pass::kValue, kInOrder = Pass::kInOrder, kAlone = Pass::kAlone;

// The single-letter options in the order of the -h text, then the options
// that have only a long name.
const OptionRow kOptions[] = {
    {'x', nullptr, 1, true, "-x <minx> <maxx>    set x range (default is 72 540)\n", false, nullptr,
     nullptr, RangeX, kInOrder, Always},
    {'y', nullptr, 1, true, "-y <miny> <maxy>    set y range (default is 72 720)\n", false, nullptr,
     nullptr, RangeY, kInOrder, Always},
    {'d', nullptr, 1, false,
     "-d <seed>           seed random number generator with <seed>\n"
     "                    (default is to use time)\n",
     true, nullptr, nullptr, Seed, kInOrder},
    {'g', nullptr, 0, false, "-g                  render to glut window\n", false, nullptr, nullptr,
     Viewer, kInOrder},
    {'o', nullptr, 1, true,
     "-o <output> [sol]   set output files (default is stdout)\n"
     "                    if [sol] is anything not starting with\n"
     "                    '-', solution path will be written to\n"
     "                    that file.\n",
     true, nullptr, nullptr, Output, kInOrder, nullptr, 0, PlanRole::kOutput},
    {'i', nullptr, 1, false, "-i <file>           add points listed in <file>\n", false, nullptr,
     nullptr, Source, kInOrder, Always, 'i'},
    {'u', nullptr, 2, false, "-u <column> <row>   add uniform rectangular grid points\n", false,
     nullptr, nullptr, Source, kInOrder, Always, 'u'},
    {'t', nullptr, 2, false, "-t <column> <row>   add uniform triangular grid points\n", false,
     nullptr, nullptr, Source, kInOrder, Always, 't'},
    {'b', nullptr, 2, false, "-b <column> <row>   add blob grid points\n", false, nullptr, nullptr,
     Source, kInOrder, Always, 'b'},
    {'c', nullptr, 2, false, "-c <ring> <div>     add circular grid points\n", false, nullptr,
     nullptr, Source, kInOrder, Always, 'c'},
    {'s', nullptr, 2, false, "-s <spoke> <step>   add spiral grid points\n", false, nullptr,
     nullptr, Source, kInOrder, Always, 's'},
    {'r', nullptr, 1, false, "-r <count>          add <count> random points\n", true, nullptr,
     nullptr, Source, kInOrder, Always, 'r'},
    {0, "help", 0, false, nullptr, false, nullptr, "print this help and exit", nullptr, kAlone,
     nullptr, 0, PlanRole::kNone, Reading::kHelp},
    {0, "version", 0, false, nullptr, false, nullptr, "print the version and exit", nullptr, kAlone,
     nullptr, 0, PlanRole::kNone, Reading::kVersion},
    {0, "quiet", 0, false, nullptr, false, nullptr, "never show the progress line", Quiet,
     kInOrder},
    {0, "format", 1, false, nullptr, false, "FORMAT", " (default: from each file name)",
     FormatOption, kValue, nullptr, 0, PlanRole::kNone, Reading::kRun, FormatWords},
    {0, "page", 1, false, nullptr, false, "PAPER",
     "fit to letter, legal, tabloid, a5-a0 or WxH+unit (24x36in)", Paper, kValue, Always},
    {0, "margin", 1, false, nullptr, false, "LENGTH",
     "border in pt, in, mm or cm (36pt; 72pt without --page)", Margin, kValue, Always},
    {0, "line-width", 1, false, nullptr, false, "POINTS",
     "width of the walls in points (default: 1 drawing unit)", LineWidth, kValue, Always},
    {0, "dpi", 1, false, nullptr, false, "N", "resolution of PNG output (default 150)", Dpi,
     kValue},
    {0, "count", 1, false, nullptr, false, "N",
     "make N mazes, seeds -d, -d + 1, ...: a book (default 1)", Count, kValue},
    {0, "label", 0, false, nullptr, false, nullptr, "caption each maze with its number and seed",
     Label, kValue, Always},
    {0, "jobs", 1, false, nullptr, false, "N", "threads making a book's mazes (default: cores)",
     Jobs, kValue},
    {0, "carve", 1, false, nullptr, false, "STYLE", "", Carve, kValue, UnlessSweep, 0,
     PlanRole::kNone, Reading::kRun, CarveWords},
    {0, "braid", 1, false, nullptr, false, "F",
     "open a share F (0 to 1) of the dead ends into loops", BraidShare, kValue, UnlessNoBraid},
    {0, "stats", 0, false, nullptr, false, "json",
     "print each maze's figures on standard error (as JSON)", Stats, kValue},
    {0, "answers", 1, false, nullptr, false, "WHERE", "", AnswersOption, kValue, nullptr, 0,
     PlanRole::kNone, Reading::kRun, AnswersWords},
    {0, "ends", 1, false, nullptr, false, "STYLE", "", EndsOption, kValue, UnlessCells, 0,
     PlanRole::kNone, Reading::kRun, EndsWords},
    {0, "start", 1, false, nullptr, false, "PLACE", " or X,Y", StartOption, kValue, Always, 0,
     PlanRole::kNone, Reading::kRun, StartWords},
    {0, "goal", 1, false, nullptr, false, "PLACE", " or X,Y", GoalOption, kValue, Always, 0,
     PlanRole::kNone, Reading::kRun, GoalWords},
    {0, "shape", 1, false, nullptr, false, "NAME|FILE",
     "maze in circle, ellipse, heart, star, hexagon, ring or FILE", ShapeOption, kValue, Always},
    {0, "threshold", 1, false, nullptr, false, "V",
     "an image's inside is darker than V (0 to 1, default 0.5)", ThresholdOption, kValue, Always, 0,
     PlanRole::kNone, Reading::kRun, nullptr, true},
    {0, "invert", 0, false, nullptr, false, nullptr,
     "an image's inside is its light and transparent part", Invert, kValue, Always, 0,
     PlanRole::kNone, Reading::kRun, nullptr, true},
    {0, "fill", 1, false, nullptr, false, "N", "add about N points spread evenly over the shape",
     FillOption, kInOrder, Always, 'f'},
    {0, "cells", 1, false, nullptr, false, "N",
     "an even fill of about N cells (default 800 with --shape)", CellsOption, kValue, Always},
    {0, "cell-size", 1, false, nullptr, false, "LENGTH",
     "with --page: cells of about LENGTH on paper, e.g. 1cm", CellSizeOption, kValue, Always},
};

// Text of --help after the -h text and the long options.
const char kStatusText[] =
    "\nExit status: 0 when the maze was made and written (or shown); 1 when\n"
    "an option was refused or any stage failed: a point source, the\n"
    "triangulation, the maze or writing. Warnings (points skipped or not\n"
    "inserted, no path from start to end) leave it 0.\n";

// Sets *refusal to the line format makes of its arguments and returns 1.
int Refuse(std::string* refusal, const char* format, ...) __attribute__((format(printf, 2, 3)));
int Refuse(std::string* refusal, const char* format, ...) {
  char text[400];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  *refusal = text;
  return 1;
}

// Reads text into *field with "%lf"; text that does not convert leaves it.
void ReadDouble(const char* text, double* field) {
  double value;
  if (std::sscanf(text, "%lf", &value) == 1) *field = value;
}

int ReadRange(const Values& values, char letter, double* low, double* high, std::string* refusal) {
  if (values.count == 2) {
    ReadDouble(values.v[0], low);
    ReadDouble(values.v[1], high);
  } else {
    ReadDouble(values.v[0], high);
    *high = *high + 72;
    *low = 72;
  }
  // An infinite or undefined side would turn every later stage into noise,
  // so it is refused like any other bad option.
  if (!std::isfinite(*low) || !std::isfinite(*high))
    return Refuse(refusal, "The %c range must be finite numbers\n", letter);
  return 0;
}

int RangeX(CommandLine* line, const Values& values, std::string* refusal) {
  line->range_given = true;
  return ReadRange(values, 'x', &line->bounds.minx, &line->bounds.maxx, refusal);
}

int RangeY(CommandLine* line, const Values& values, std::string* refusal) {
  line->range_given = true;
  return ReadRange(values, 'y', &line->bounds.miny, &line->bounds.maxy, refusal);
}

int FormatOption(CommandLine* line, const Values& values, std::string* refusal) {
  if (ParseFormat(values.v[0], &line->format) == 0) {
    line->format_given = true;
    return 0;
  }
  return Refuse(refusal, "Option --format takes %s\n", FormatNames().c_str());
}

int Paper(CommandLine* line, const Values& values, std::string* refusal) {
  PageOptions& page = line->page;
  if (ParsePaper(values.v[0], &page.paper_width, &page.paper_height, &page.turn) == 0) {
    page.paper = true;
    return 0;
  }
  return Refuse(refusal,
                "Option --page takes letter, legal, tabloid, a5, a4, a3, a2, a1, a0 or WxH with a "
                "unit (in, mm, cm, pt), e.g. 24x36in\n");
}

int Margin(CommandLine* line, const Values& values, std::string* refusal) {
  if (ParseLength(values.v[0], &line->page.margin) == 0) {
    line->page.margin_given = true;
    return 0;
  }
  return Refuse(refusal, "Option --margin takes a length in pt, in, mm or cm, e.g. 0.5in\n");
}

// The widest line a page can hold: the side of the largest page a vector
// format writes.
constexpr double kMostLineWidth = 1e7;

int LineWidth(CommandLine* line, const Values& values, std::string* refusal) {
  double width;
  if (ParseLength(values.v[0], &width) != 0 || !(width > 0))
    return Refuse(refusal, "Option --line-width takes a positive width in points, e.g. 0.5\n");
  if (width > kMostLineWidth)
    return Refuse(refusal,
                  "Option --line-width takes a width of at most %.0f points, the side of the "
                  "largest page\n",
                  kMostLineWidth);
  line->page.line_width = width;
  line->page.line_width_given = true;
  return 0;
}

int Dpi(CommandLine* line, const Values& values, std::string* refusal) {
  double dpi;
  const char* text = values.v[0];
  // A plain number: a length with no unit.
  if (std::strspn(text, "0123456789.") == std::strlen(text) && ParseLength(text, &dpi) == 0 &&
      dpi > 0) {
    line->page.dpi = dpi;
    return 0;
  }
  return Refuse(refusal, "Option --dpi takes a positive number of dots per inch, e.g. 300\n");
}

// A whole number from 1 to most, digits only; 0 for anything else.
long ReadWhole(const char* text, long most) {
  if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text)) return 0;
  long value = std::strtol(text, nullptr, 10);
  return value >= 1 && value <= most ? value : 0;
}

// A book's files are numbered, so its count is bounded by what a folder of
// files can sensibly hold.
constexpr long kMostMazes = 1000000;
constexpr long kMostJobs = 4096;

// Sets *field to the value of --option, a whole number from 1 to most.
int WholeOption(const Values& values, const char* option, long most, int* field,
                std::string* refusal) {
  long value = ReadWhole(values.v[0], most);
  if (value != 0) {
    *field = static_cast<int>(value);
    return 0;
  }
  return Refuse(refusal, "Option --%s takes a whole number from 1 to %ld\n", option, most);
}

int Count(CommandLine* line, const Values& values, std::string* refusal) {
  return WholeOption(values, "count", kMostMazes, &line->count, refusal);
}

int Jobs(CommandLine* line, const Values& values, std::string* refusal) {
  return WholeOption(values, "jobs", kMostJobs, &line->jobs, refusal);
}

// Sets *setting to that of the row of rows text names. Returns 0, or 1
// when text names none.
template <typename T, size_t N>
int ReadWord(const char* text, const WordRow<T> (&rows)[N], T* setting) {
  const WordRow<T>* row = FindWord(rows, text);
  if (row == nullptr) return 1;
  *setting = row->value;
  return 0;
}

int Carve(CommandLine* line, const Values& values, std::string* refusal) {
  if (ReadWord(values.v[0], kCarveStyles, &line->maze.carve) == 0) return 0;
  return Refuse(refusal, "Option --carve takes %s\n", WordList(kCarveStyles).c_str());
}

// A share: a plain decimal number from 0 to 1.
int ReadShare(const char* text, double* share) {
  if (*text == '\0' || std::strspn(text, "0123456789.") != std::strlen(text)) return 1;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (*end != '\0' || !(value >= 0 && value <= 1)) return 1;
  *share = value;
  return 0;
}

int BraidShare(CommandLine* line, const Values& values, std::string* refusal) {
  if (ReadShare(values.v[0], &line->maze.braid) == 0) return 0;
  return Refuse(refusal, "Option --braid takes a share of the dead ends from 0 to 1, e.g. 0.5\n");
}

int Stats(CommandLine* line, const Values& values, std::string* refusal) {
  if (values.count == 0) {
    line->stats = StatsForm::kText;
    return 0;
  }
  if (std::strcmp(values.v[0], "json") == 0) {
    line->stats = StatsForm::kJson;
    return 0;
  }
  return Refuse(refusal, "Option --stats takes no value or json\n");
}

int AnswersOption(CommandLine* line, const Values& values, std::string* refusal) {
  if (ReadWord(values.v[0], kAnswersPlaces, &line->answers) == 0) return 0;
  return Refuse(refusal, "Option --answers takes %s\n", WordList(kAnswersPlaces).c_str());
}

int EndsOption(CommandLine* line, const Values& values, std::string* refusal) {
  if (ReadWord(values.v[0], kEndsStyles, &line->ends) == 0) return 0;
  return Refuse(refusal, "Option --ends takes %s\n", WordList(kEndsStyles).c_str());
}

// A coordinate of X,Y: a decimal number, perhaps signed, perhaps with an
// exponent (1e2), as -x and -y read them; no hexadecimal, no words.
bool ReadCoordinate(const std::string& text, double* value) {
  size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (text.size() == sign || text.find_first_not_of("0123456789.", sign) == sign ||
      text.find_first_not_of("0123456789.eE+-", sign) != std::string::npos)
    return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(*value);
}

// The word of a side or a corner; "X,Y" for a point.
const char* PlaceWord(PlaceKind kind) {
  const WordRow<PlaceKind>* row = RowOf(kPlaces, kind);
  return row != nullptr ? row->word : "X,Y";
}

// Reads a place of an end: a side, a corner or X,Y. Returns 0, or 1 for
// anything else.
int ReadPlace(const char* text, Place* place) {
  PlaceKind side;
  if (ReadWord(text, kPlaces, &side) == 0) {
    *place = Place{side};
    return 0;
  }
  std::string both = text;
  size_t comma = both.find(',');
  if (comma == std::string::npos) return 1;
  Place point{PlaceKind::kPoint};
  if (!ReadCoordinate(both.substr(0, comma), &point.x) ||
      !ReadCoordinate(both.substr(comma + 1), &point.y))
    return 1;
  *place = point;
  return 0;
}

int EndPlace(const Values& values, const char* option, Place* place, bool* given,
             std::string* refusal) {
  if (ReadPlace(values.v[0], place) == 0) {
    *given = true;
    return 0;
  }
  // The sides and corners, then the point: "... top-right or X,Y".
  std::string words[std::size(kPlaces) + 1];
  for (size_t k = 0; k < std::size(kPlaces); ++k) words[k] = kPlaces[k].word;
  words[std::size(kPlaces)] = "X,Y";
  return Refuse(refusal, "Option --%s takes %s in drawing units, e.g. 100,200\n", option,
                JoinWords(words, std::size(words)).c_str());
}

int StartOption(CommandLine* line, const Values& values, std::string* refusal) {
  return EndPlace(values, "start", &line->maze.start, &line->start_given, refusal);
}

int GoalOption(CommandLine* line, const Values& values, std::string* refusal) {
  return EndPlace(values, "goal", &line->maze.goal, &line->goal_given, refusal);
}

int ThresholdOption(CommandLine* line, const Values& values, std::string* refusal) {
  if (ReadShare(values.v[0], &line->silhouette.threshold) == 0) {
    line->silhouette.chosen = true;
    return 0;
  }
  return Refuse(refusal, "Option --threshold takes a luminance from 0 to 1, e.g. 0.3\n");
}

int ShapeOption(CommandLine* line, const Values& values, std::string* refusal) {
  auto outline = std::make_shared<Outline>();
  std::string problem;
  if (ReadShape(values.v[0], outline.get(), &problem, line->silhouette) != 0)
    return Refuse(refusal, "Can not use shape %s: %s\n", values.v[0], problem.c_str());
  line->outline = outline;
  return 0;
}

int CellsOption(CommandLine* line, const Values& values, std::string* refusal) {
  long cells = ReadWhole(values.v[0], kMostCells);
  if (cells >= kFewestCells) {
    line->cells = cells;
    line->cells_text = values.v[0];
    return 0;
  }
  return Refuse(refusal, "Option --cells takes a whole number from %ld to %ld\n", kFewestCells,
                kMostCells);
}

int CellSizeOption(CommandLine* line, const Values& values, std::string* refusal) {
  double size;
  if (ParseLength(values.v[0], &size) == 0 && size > 0) {
    line->cell_size = size;
    line->cells_text = values.v[0];
    return 0;
  }
  return Refuse(refusal,
                "Option --cell-size takes a positive length in pt, in, mm or cm, e.g. 1cm\n");
}

const OptionRow* FindLetter(char letter) {
  if (letter == 0) return nullptr;
  for (const OptionRow& o : kOptions)
    if (o.letter == letter) return &o;
  return nullptr;
}

const OptionRow* FindName(const char* name, size_t length) {
  for (const OptionRow& o : kOptions)
    if (o.name != nullptr && std::strlen(o.name) == length &&
        std::strncmp(o.name, name, length) == 0)
      return &o;
  return nullptr;
}

bool IsLongOption(const char* arg) { return arg[0] == '-' && arg[1] == '-' && arg[2] != '\0'; }

struct OptionRead {
  const OptionRow* option;
  Values values;
};

// The option as the user names it.
std::string NameOf(const OptionRow& o) {
  return o.letter != 0 ? std::string("-") + o.letter : std::string("--") + o.name;
}

// The same place for both ends would make them one cell.
int SamePlaceProblem(const CommandLine& line, OptionProblem* problem) {
  const Place& a = line.maze.start;
  const Place& b = line.maze.goal;
  if (!(line.start_given || line.goal_given) || a.kind != b.kind ||
      (a.kind == PlaceKind::kPoint && (a.x != b.x || a.y != b.y)))
    return 0;
  problem->option = line.goal_given ? "--goal" : "--start";
  problem->reason = OptionProblem::kConflict;
  // With one of them given, the other is at its default place, which the
  // user may not know.
  if (line.start_given && !line.goal_given)
    Refuse(&problem->line,
           "Option --start names %s, where the goal is when --goal is not given; the ends "
           "must be two cells\n",
           PlaceWord(a.kind));
  else if (line.goal_given && !line.start_given)
    Refuse(&problem->line,
           "Option --goal names %s, where the start is when --start is not given; the ends "
           "must be two cells\n",
           PlaceWord(b.kind));
  else
    problem->line = "Options --start and --goal name the same place; the ends must be two cells\n";
  return 1;
}

// A fill's spacing comes from the area it fills: a rectangle whose area
// overflows a double has none.
int FillProblem(const CommandLine& line, OptionProblem* problem) {
  const Bounds& b = line.bounds;
  double w = b.maxx - b.minx, h = b.maxy - b.miny;
  if (std::isfinite(w * h)) return 0;
  for (const PointSource& s : line.sources)
    if (s.letter == 'f') {
      problem->option = "--fill";
      problem->value = s.first;
      problem->reason = OptionProblem::kConflict;
      problem->line =
          "Option --fill can not fill the rectangle: it is too large (its area overflows)\n";
      return 1;
    }
  return 0;
}

// Reads argv into options and their values, up to the first malformed
// option or the first that answers by itself (--help). Returns 0, or 1 with
// the malformed option described in *problem (its line empty for the -h
// text).
int ReadOptions(int argc, char** argv, std::vector<OptionRead>* readings, OptionProblem* problem) {
  for (int i = 1; i < argc;) {
    const char* arg = argv[i];
    const OptionRow* option;
    const char* inline_value = nullptr;  // the value of --name=value
    if (IsLongOption(arg)) {
      const char* name = arg + 2;
      const char* equals = std::strchr(name, '=');
      option = FindName(name,
                        equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name));
      if (equals != nullptr) inline_value = equals + 1;
    } else {
      // The first character is not examined.
      char letter =
          arg[0] == '\0' ? 0 : static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
      option = FindLetter(letter);
    }
    if (option == nullptr) {
      size_t length = std::strcspn(arg, "=");
      problem->option.assign(arg, length);
      problem->reason = OptionProblem::kUnknown;
      // A long name is spelt out, so the one line that names it helps more
      // than the whole help text.
      if (IsLongOption(arg))
        Refuse(&problem->line, "Unknown option %.*s; try --help\n",
               static_cast<int>(length < 100 ? length : 100), arg);
      return 1;
    }
    problem->option = NameOf(*option);
    if (inline_value != nullptr && option->need == 0 && option->argument == nullptr) {
      problem->value = inline_value;
      problem->reason = OptionProblem::kNoValue;
      return Refuse(&problem->line, "Option --%s takes no value\n", option->name);
    }
    // The inline value first, then as many arguments as still needed, taken
    // whatever they look like; only an optional value is tested for a '-'.
    OptionRead r{option, {option->source, {nullptr, nullptr, nullptr}, 0}};
    Values& v = r.values;
    if (inline_value != nullptr) v.v[v.count++] = inline_value;
    int next = i + 1;
    while (v.count < option->need && next < argc) v.v[v.count++] = argv[next++];
    if (v.count < option->need) {
      problem->reason = OptionProblem::kMissingValue;
      problem->line = "Not enough arguments\n";
      return 1;
    }
    if (option->optional_second && next < argc && argv[next][0] != '-')
      v.v[v.count++] = argv[next++];
    readings->push_back(r);
    if (option->pass == Pass::kAlone) break;
    i = next;
  }
  *problem = OptionProblem{};
  return 0;
}

}  // namespace

void PrintHelp(bool full) {
  std::printf("%s\n\nOptions:\n", kBanner);
  for (const OptionRow& o : kOptions) {
    if (o.usage == nullptr) continue;
    std::fputs(o.usage, stdout);
    if (o.block_end) std::fputs("\n", stdout);
  }
  if (!full) return;
  std::printf("Long options:\n");
  for (const OptionRow& o : kOptions) {
    if (o.name == nullptr) continue;
    char form[64];
    if (o.need == 0 && o.argument != nullptr)  // a value that may be given
      std::snprintf(form, sizeof form, "--%s[=%s]", o.name, o.argument);
    else
      std::snprintf(form, sizeof form, "--%s%s%s", o.name, o.argument != nullptr ? "=" : "",
                    o.argument != nullptr ? o.argument : "");
    std::printf("%-19s %s%s\n", form, o.words != nullptr ? o.words().c_str() : "", o.help);
  }
  std::fputs(kStatusText, stdout);
}

void PrintVersion() { std::printf("%s\n", kVersion); }

uint32_t ToSeed(const char* text) {
  // long long, which has 64 bits wherever long has 32 (WebAssembly), so that
  // every build reads a seed alike.
  return static_cast<uint32_t>(static_cast<unsigned long long>(std::strtoll(text, nullptr, 10)));
}

Reading ReadCommandLine(int argc, char** argv, CommandLine* line, OptionProblem* problem) {
  *line = CommandLine{};
  *problem = OptionProblem{};
  if (argc < 2) {
    problem->reason = OptionProblem::kNoOptions;
    Refuse(&problem->line, "%s\n\nNo options specified.  Try %s -h for help\n", kBanner,
           argc > 0 && argv[0] != nullptr ? argv[0] : "trimaze");
    return Reading::kRefused;
  }
  // Every option is read up to the first one that is malformed; the
  // refusals of the options that set values come first, then those of the
  // options that stand in order (the ranges), then the malformed option.
  std::vector<OptionRead> readings;
  OptionProblem malformed;
  bool is_malformed = ReadOptions(argc, argv, &readings, &malformed) != 0;
  // The options --shape reads its file by, wherever they stand; a refusal
  // among them is reported in its place among the others.
  const OptionRead* early_refused = nullptr;
  std::string early_refusal;
  for (const OptionRead& r : readings)
    if (r.option->before_shape && r.option->handler(line, r.values, &early_refusal) != 0) {
      early_refused = &r;
      break;
    }
  for (const OptionRead& r : readings) {
    const OptionRow& o = *r.option;
    if (o.pass != Pass::kValue) continue;
    if (o.before_shape) {
      if (&r != early_refused) continue;
      problem->line = early_refusal;
    } else if (o.handler(line, r.values, &problem->line) == 0) {
      continue;
    }
    problem->option = NameOf(o);
    if (r.values.count > 0) problem->value = r.values.v[0];
    return Reading::kRefused;
  }
  if (!MarginLeavesRoom(line->page)) {
    problem->reason = OptionProblem::kConflict;
    if (line->page.margin_given) {
      problem->option = "--margin";
      problem->line = "Option --margin takes a length that leaves room on the page\n";
    } else {
      problem->option = "--page";
      Refuse(&problem->line,
             "Option --page takes a paper with room inside the margin of %gpt; give a smaller "
             "--margin\n",
             line->page.margin);
    }
    return Reading::kRefused;
  }
  if (SamePlaceProblem(*line, problem) != 0) return Reading::kRefused;
  // The options that stand in order are all read, so that the output plan
  // sees every file, even past the first of them that is refused.
  Reading answer = Reading::kRun;
  int outputs = 0;
  for (const OptionRead& r : readings) {
    const OptionRow& o = *r.option;
    if (o.recipe != nullptr && o.recipe(*line)) {
      line->shape.push_back(NameOf(o));
      for (int k = 0; k < r.values.count; ++k) line->shape.push_back(r.values.v[k]);
    }
    if (o.pass == Pass::kAlone && answer == Reading::kRun) answer = o.answer;
    if (o.pass != Pass::kInOrder) continue;
    std::string refusal;
    if (o.handler(line, r.values, &refusal) != 0 && answer != Reading::kRefused) {
      problem->option = NameOf(o);
      problem->value = r.values.v[0];
      problem->line = refusal;
      problem->in_order = true;
      problem->outputs_before = outputs;
      answer = Reading::kRefused;
    }
    if (o.plan == PlanRole::kOutput) ++outputs;
  }
  if (is_malformed && answer != Reading::kRefused) {
    *problem = malformed;
    problem->in_order = true;
    problem->outputs_before = outputs;
    return Reading::kRefused;
  }
  if (answer == Reading::kRun && FillProblem(*line, problem) != 0) return Reading::kRefused;
  if (answer == Reading::kRun && SizeByCells(line, problem) != 0) return Reading::kRefused;
  return answer;
}
