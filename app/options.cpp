#include "app/options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/output_plan.h"
#include "output/caption.h"
#include "points/point_sources.h"
#include "points/shape_file.h"

namespace {

const char kBanner[] = "trimaze 1.0 - triangle maze generator";
const char kVersion[] = "trimaze 1.0";

// One option as read: its values, and the point source its row records.
struct Values {
  char source;  // the row's point source, 0 for none
  const char* v[3];
  int count;
};

using Handler = ParseResult (*)(RunConfig* config, const Values& values);

// When the parser runs an option's handler.
enum class Pass {
  kValue,    // sets values only: run, in command-line order, before every other option and the
             // checks, so that a refused one touches nothing and the output files know the count
             // and format when they are created
  kInOrder,  // run in command-line order once the checks have passed
  kAlone,    // answers by itself (--help, --version): reading stops there, and the files of the
             // options before it are created first
};

// Whether an option goes into the drawing's recipe, given config as the
// options that set values leave it.
using InRecipe = bool (*)(const RunConfig& config);

// Whether an option's values are refused: tested before the files of the -o
// options before it are probed, so that a "Can not create" line of theirs
// comes first, as when files were created as they were met.
using Refuses = bool (*)(const Values& values);

// What the output plan (app/output_plan.h) sees of an option, besides the
// point files, which the point sources' table tells.
enum class PlanRole { kNone, kOutput, kViewer };

struct OptionRow {
  char letter;           // single-letter form, 0 for none
  const char* name;      // long form without its "--", none for none
  int need;              // values that must follow
  bool optional_second;  // a further value is taken when it does not begin with '-'
  const char* usage;     // lines of the -h text; none for the options only --help lists
  bool block_end;        // the -h text has an empty line after this option's lines
  const char* argument;  // for --help: how the value is written, none when there is none
  const char* help;      // for --help: one line on what the long option does
  Handler handler;
  Pass pass;
  InRecipe recipe = nullptr;  // none for an option that does not shape the drawing
  char source = 0;            // the point source it records (points/point_sources.h), 0 for none
  Refuses refuses = nullptr;
  PlanRole plan = PlanRole::kNone;
};

ParseResult Help(RunConfig*, const Values&);
ParseResult Version(RunConfig*, const Values&);
ParseResult Quiet(RunConfig* config, const Values&) {
  config->quiet = true;
  return kParseRun;
}
ParseResult Seed(RunConfig* config, const Values& values) {
  config->seeded = true;
  config->seed = ToSeed(values.v[0]);
  return kParseRun;
}
ParseResult Viewer(RunConfig* config, const Values&) {
  // Files named by -o are created and stay empty; no page is written.
  config->output_at = -1;
  config->solution_at = -1;
  config->has_solution = false;
  config->viewer = true;
  return kParseRun;
}
ParseResult Output(RunConfig* config, const Values& values);
ParseResult RangeX(RunConfig* config, const Values& values);
ParseResult RangeY(RunConfig* config, const Values& values);
ParseResult Source(RunConfig* config, const Values& values) {
  config->sources.push_back({values.source, values.v[0], values.count > 1 ? values.v[1] : nullptr});
  return kParseRun;
}
ParseResult FormatOption(RunConfig* config, const Values& values);
ParseResult Paper(RunConfig* config, const Values& values);
ParseResult Margin(RunConfig* config, const Values& values);
ParseResult LineWidth(RunConfig* config, const Values& values);
ParseResult Dpi(RunConfig* config, const Values& values);
ParseResult Count(RunConfig* config, const Values& values);
ParseResult Label(RunConfig* config, const Values&) {
  config->label = true;
  config->page.caption_room = kCaptionRoom;
  return kParseRun;
}
ParseResult Jobs(RunConfig* config, const Values& values);
ParseResult Carve(RunConfig* config, const Values& values);
ParseResult BraidShare(RunConfig* config, const Values& values);
ParseResult Stats(RunConfig* config, const Values& values);
ParseResult AnswersOption(RunConfig* config, const Values& values);
ParseResult EndsOption(RunConfig* config, const Values& values);
ParseResult StartOption(RunConfig* config, const Values& values);
ParseResult GoalOption(RunConfig* config, const Values& values);
ParseResult ShapeOption(RunConfig* config, const Values& values);

bool Always(const RunConfig&) { return true; }
// --carve, --braid and --ends stay out of the recipe when the last of them
// asks for what the drawing is without them.
bool UnlessSweep(const RunConfig& config) { return config.maze.carve != CarveStyle::kSweep; }
bool UnlessNoBraid(const RunConfig& config) { return config.maze.braid != 0; }
bool UnlessCells(const RunConfig& config) { return config.ends != EndsStyle::kCells; }

// Whether a range option's values read as a number that is not finite, which
// the option refuses.
bool RangeRefused(const Values& values) {
  for (int k = 0; k < values.count; ++k) {
    double value;
    if (std::sscanf(values.v[k], "%lf", &value) == 1 && !std::isfinite(value)) return true;
  }
  return false;
}

constexpr Pass kValue = Pass::kValue, kInOrder = Pass::kInOrder, kAlone = Pass::kAlone;

// The single-letter options in the order of the -h text, then the options
// that have only a long name.
const OptionRow kOptions[] = {
    {'x', nullptr, 1, true, "-x <minx> <maxx>    set x range (default is 72 540)\n", false, nullptr,
     nullptr, RangeX, kInOrder, Always, 0, RangeRefused},
    {'y', nullptr, 1, true, "-y <miny> <maxy>    set y range (default is 72 720)\n", false, nullptr,
     nullptr, RangeY, kInOrder, Always, 0, RangeRefused},
    {'d', nullptr, 1, false,
     "-d <seed>           seed random number generator with <seed>\n"
     "                    (default is to use time)\n",
     true, nullptr, nullptr, Seed, kInOrder},
    {'g', nullptr, 0, false, "-g                  render to glut window\n", false, nullptr, nullptr,
     Viewer, kInOrder, nullptr, 0, nullptr, PlanRole::kViewer},
    {'o', nullptr, 1, true,
     "-o <output> [sol]   set output files (default is stdout)\n"
     "                    if [sol] is anything not starting with\n"
     "                    '-', solution path will be written to\n"
     "                    that file.\n",
     true, nullptr, nullptr, Output, kInOrder, nullptr, 0, nullptr, PlanRole::kOutput},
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
    {0, "help", 0, false, nullptr, false, nullptr, "print this help and exit", Help, kAlone},
    {0, "version", 0, false, nullptr, false, nullptr, "print the version and exit", Version,
     kAlone},
    {0, "quiet", 0, false, nullptr, false, nullptr, "never show the progress line", Quiet,
     kInOrder},
    {0, "format", 1, false, nullptr, false, "FORMAT",
     "ps, svg, pdf or png (default: from each file name)", FormatOption, kValue},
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
    {0, "carve", 1, false, nullptr, false, "STYLE",
     "sweep (default), backtrack (hard), prim (easy) or wilson", Carve, kValue, UnlessSweep},
    {0, "braid", 1, false, nullptr, false, "F",
     "open a share F (0 to 1) of the dead ends into loops", BraidShare, kValue, UnlessNoBraid},
    {0, "stats", 0, false, nullptr, false, "json",
     "print each maze's figures on standard error (as JSON)", Stats, kValue},
    {0, "answers", 1, false, nullptr, false, "WHERE",
     "separate (the second -o file), after (same file) or none", AnswersOption, kValue},
    {0, "ends", 1, false, nullptr, false, "STYLE",
     "cells (default), colours (start red, goal green) or openings", EndsOption, kValue,
     UnlessCells},
    {0, "start", 1, false, nullptr, false, "PLACE",
     "bottom (default), top, left, right, top-left, ... or X,Y", StartOption, kValue, Always},
    {0, "goal", 1, false, nullptr, false, "PLACE",
     "top (default), bottom, left, right, bottom-right, ... or X,Y", GoalOption, kValue, Always},
    {0, "shape", 1, false, nullptr, false, "NAME|FILE",
     "maze in circle, ellipse, heart, star, hexagon, ring or FILE", ShapeOption, kValue, Always},
    {0, "fill", 1, false, nullptr, false, "N", "add about N points spread evenly over the shape",
     Source, kInOrder, Always, 'f'},
};

// Text of --help after the -h text and the long options.
const char kStatusText[] =
    "\nExit status: 0 when the maze was made and written (or shown); 1 when\n"
    "an option was refused or any stage failed: a point source, the\n"
    "triangulation, the maze or writing. Warnings (points skipped or not\n"
    "inserted, no path from start to end) leave it 0.\n";

// The -h text: the banner, then every option's lines, an empty line after
// each block.
void PrintHelp() {
  std::printf("%s\n\nOptions:\n", kBanner);
  for (const OptionRow& o : kOptions) {
    if (o.usage == nullptr) continue;
    std::fputs(o.usage, stdout);
    if (o.block_end) std::fputs("\n", stdout);
  }
}

ParseResult Help(RunConfig*, const Values&) {
  PrintHelp();
  std::printf("Long options:\n");
  for (const OptionRow& o : kOptions) {
    if (o.name == nullptr) continue;
    char form[64];
    if (o.need == 0 && o.argument != nullptr)  // a value that may be given
      std::snprintf(form, sizeof form, "--%s[=%s]", o.name, o.argument);
    else
      std::snprintf(form, sizeof form, "--%s%s%s", o.name, o.argument != nullptr ? "=" : "",
                    o.argument != nullptr ? o.argument : "");
    std::printf("%-19s %s\n", form, o.help);
  }
  std::fputs(kStatusText, stdout);
  return kParseDone;
}

ParseResult Version(RunConfig*, const Values&) {
  std::printf("%s\n", kVersion);
  return kParseDone;
}

// Reads text into *field with "%lf"; text that does not convert leaves it.
void ReadDouble(const char* text, double* field) {
  double value;
  if (std::sscanf(text, "%lf", &value) == 1) *field = value;
}

ParseResult ReadRange(const Values& values, char letter, double* low, double* high) {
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
  if (!std::isfinite(*low) || !std::isfinite(*high)) {
    std::printf("The %c range must be finite numbers\n", letter);
    return kParseFailed;
  }
  return kParseRun;
}

ParseResult RangeX(RunConfig* config, const Values& values) {
  return ReadRange(values, 'x', &config->bounds.minx, &config->bounds.maxx);
}

ParseResult RangeY(RunConfig* config, const Values& values) {
  return ReadRange(values, 'y', &config->bounds.miny, &config->bounds.maxy);
}

ParseResult Output(RunConfig* config, const Values& values) {
  // A later -o replaces the output and leaves the earlier file created and
  // empty; it replaces the solution file only when it names one. The files
  // are created once the whole command line is accepted (CreateOutputs).
  config->output_at = static_cast<int>(config->named_outputs.size());
  config->named_outputs.push_back(values.v[0]);
  if (values.count == 2) {
    config->solution_at = static_cast<int>(config->named_outputs.size());
    config->named_outputs.push_back(values.v[1]);
    config->has_solution = true;
  }
  return kParseRun;
}

ParseResult FormatOption(RunConfig* config, const Values& values) {
  if (ParseFormat(values.v[0], &config->format) == 0) {
    config->format_given = true;
    return kParseRun;
  }
  std::printf("Option --format takes ps, svg, pdf or png\n");
  return kParseFailed;
}

ParseResult Paper(RunConfig* config, const Values& values) {
  PageOptions& page = config->page;
  if (ParsePaper(values.v[0], &page.paper_width, &page.paper_height) == 0) {
    page.paper = true;
    return kParseRun;
  }
  std::printf(
      "Option --page takes letter, legal, tabloid, a5, a4, a3, a2, a1, a0 or WxH with a unit "
      "(in, mm, cm, pt), e.g. 24x36in\n");
  return kParseFailed;
}

ParseResult Margin(RunConfig* config, const Values& values) {
  if (ParseLength(values.v[0], &config->page.margin) == 0) {
    config->page.margin_given = true;
    return kParseRun;
  }
  std::printf("Option --margin takes a length in pt, in, mm or cm, e.g. 0.5in\n");
  return kParseFailed;
}

// The widest line a page can hold: the side of the largest page a vector
// format writes.
constexpr double kMostLineWidth = 1e7;

ParseResult LineWidth(RunConfig* config, const Values& values) {
  double width;
  if (ParseLength(values.v[0], &width) != 0 || !(width > 0)) {
    std::printf("Option --line-width takes a positive width in points, e.g. 0.5\n");
    return kParseFailed;
  }
  if (width > kMostLineWidth) {
    std::printf("Option --line-width takes a width of at most %.0f points, the side of the "
                "largest page\n",
                kMostLineWidth);
    return kParseFailed;
  }
  config->page.line_width = width;
  config->page.line_width_given = true;
  return kParseRun;
}

ParseResult Dpi(RunConfig* config, const Values& values) {
  double dpi;
  const char* text = values.v[0];
  // A plain number: a length with no unit.
  if (std::strspn(text, "0123456789.") == std::strlen(text) && ParseLength(text, &dpi) == 0 &&
      dpi > 0) {
    config->page.dpi = dpi;
    return kParseRun;
  }
  std::printf("Option --dpi takes a positive number of dots per inch, e.g. 300\n");
  return kParseFailed;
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
ParseResult WholeOption(const Values& values, const char* option, long most, int* field) {
  long value = ReadWhole(values.v[0], most);
  if (value != 0) {
    *field = static_cast<int>(value);
    return kParseRun;
  }
  std::printf("Option --%s takes a whole number from 1 to %ld\n", option, most);
  return kParseFailed;
}

ParseResult Count(RunConfig* config, const Values& values) {
  return WholeOption(values, "count", kMostMazes, &config->count);
}

ParseResult Jobs(RunConfig* config, const Values& values) {
  return WholeOption(values, "jobs", kMostJobs, &config->jobs);
}

// A value that is one of a few words, each naming a setting.
template <typename T>
struct Word {
  const char* name;
  T setting;
};

// Sets *setting to that of the word text is. Returns 0, or 1 when text is
// none of words.
template <typename T, size_t N>
int ReadWord(const char* text, const Word<T> (&words)[N], T* setting) {
  for (const Word<T>& w : words)
    if (std::strcmp(text, w.name) == 0) {
      *setting = w.setting;
      return 0;
    }
  return 1;
}

ParseResult Carve(RunConfig* config, const Values& values) {
  static const Word<CarveStyle> kStyles[] = {{"sweep", CarveStyle::kSweep},
                                             {"backtrack", CarveStyle::kBacktrack},
                                             {"prim", CarveStyle::kPrim},
                                             {"wilson", CarveStyle::kWilson}};
  if (ReadWord(values.v[0], kStyles, &config->maze.carve) == 0) return kParseRun;
  std::printf("Option --carve takes sweep, backtrack, prim or wilson\n");
  return kParseFailed;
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

ParseResult BraidShare(RunConfig* config, const Values& values) {
  if (ReadShare(values.v[0], &config->maze.braid) == 0) return kParseRun;
  std::printf("Option --braid takes a share of the dead ends from 0 to 1, e.g. 0.5\n");
  return kParseFailed;
}

ParseResult Stats(RunConfig* config, const Values& values) {
  if (values.count == 0) {
    config->stats = StatsForm::kText;
    return kParseRun;
  }
  if (std::strcmp(values.v[0], "json") == 0) {
    config->stats = StatsForm::kJson;
    return kParseRun;
  }
  std::printf("Option --stats takes no value or json\n");
  return kParseFailed;
}

ParseResult AnswersOption(RunConfig* config, const Values& values) {
  static const Word<Answers> kPlaces[] = {
      {"separate", Answers::kSeparate}, {"after", Answers::kAfter}, {"none", Answers::kNone}};
  if (ReadWord(values.v[0], kPlaces, &config->answers) == 0) return kParseRun;
  std::printf("Option --answers takes separate, after or none\n");
  return kParseFailed;
}

ParseResult EndsOption(RunConfig* config, const Values& values) {
  static const Word<EndsStyle> kStyles[] = {{"cells", EndsStyle::kCells},
                                            {"colours", EndsStyle::kColours},
                                            {"openings", EndsStyle::kOpenings}};
  if (ReadWord(values.v[0], kStyles, &config->ends) == 0) return kParseRun;
  std::printf("Option --ends takes cells, colours or openings\n");
  return kParseFailed;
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

// The places of an end that are words: the sides and the corners.
const Word<PlaceKind> kPlaceWords[] = {{"bottom", PlaceKind::kBottom},
                                       {"top", PlaceKind::kTop},
                                       {"left", PlaceKind::kLeft},
                                       {"right", PlaceKind::kRight},
                                       {"bottom-left", PlaceKind::kBottomLeft},
                                       {"bottom-right", PlaceKind::kBottomRight},
                                       {"top-left", PlaceKind::kTopLeft},
                                       {"top-right", PlaceKind::kTopRight}};

// The word of a side or a corner; "X,Y" for a point.
const char* PlaceWord(PlaceKind kind) {
  for (const Word<PlaceKind>& w : kPlaceWords)
    if (w.setting == kind) return w.name;
  return "X,Y";
}

// Reads a place of an end: a side, a corner or X,Y. Returns 0, or 1 for
// anything else.
int ReadPlace(const char* text, Place* place) {
  PlaceKind side;
  if (ReadWord(text, kPlaceWords, &side) == 0) {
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

ParseResult EndPlace(const Values& values, const char* option, Place* place, bool* given) {
  if (ReadPlace(values.v[0], place) == 0) {
    *given = true;
    return kParseRun;
  }
  std::printf("Option --%s takes bottom, top, left, right, bottom-left, bottom-right, top-left, "
              "top-right or X,Y in drawing units, e.g. 100,200\n",
              option);
  return kParseFailed;
}

ParseResult StartOption(RunConfig* config, const Values& values) {
  return EndPlace(values, "start", &config->maze.start, &config->start_given);
}

ParseResult GoalOption(RunConfig* config, const Values& values) {
  return EndPlace(values, "goal", &config->maze.goal, &config->goal_given);
}

ParseResult ShapeOption(RunConfig* config, const Values& values) {
  auto outline = std::make_shared<Outline>();
  std::string problem;
  if (ReadShape(values.v[0], outline.get(), &problem) != 0) {
    std::printf("Can not use shape %s: %s\n", values.v[0], problem.c_str());
    return kParseFailed;
  }
  config->outline = outline;
  return kParseRun;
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

struct Reading {
  const OptionRow* option;
  Values values;
};

// The same place for both ends would make them one cell.
int SamePlaceProblem(const RunConfig& config) {
  const Place& a = config.maze.start;
  const Place& b = config.maze.goal;
  if (!(config.start_given || config.goal_given) || a.kind != b.kind ||
      (a.kind == PlaceKind::kPoint && (a.x != b.x || a.y != b.y)))
    return 0;
  // With one of them given, the other is at its default place, which the
  // user may not know.
  if (config.start_given && !config.goal_given)
    std::printf(
        "Option --start names %s, where the goal is when --goal is not given; the ends "
        "must be two cells\n",
        PlaceWord(a.kind));
  else if (config.goal_given && !config.start_given)
    std::printf(
        "Option --goal names %s, where the start is when --start is not given; the ends "
        "must be two cells\n",
        PlaceWord(b.kind));
  else
    std::printf("Options --start and --goal name the same place; the ends must be two cells\n");
  return 1;
}

// A stand-in for the help text among the messages of ReadOptions.
const char kUnknown[] = "";

// Reads argv into options and their values, up to the first malformed
// option or the first that ends the run by itself (--help); returns the
// message for the malformed one, or none.
const char* ReadOptions(int argc, char** argv, std::vector<Reading>* readings) {
  static char message[160];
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
    if (option == nullptr && IsLongOption(arg)) {
      // A long name is spelt out, so the one line that names it helps more
      // than the whole help text.
      size_t length = std::strcspn(arg, "=");
      std::snprintf(message, sizeof message, "Unknown option %.*s; try --help\n",
                    static_cast<int>(length < 100 ? length : 100), arg);
      return message;
    }
    if (option == nullptr) return kUnknown;
    if (inline_value != nullptr && option->need == 0 && option->argument == nullptr) {
      std::snprintf(message, sizeof message, "Option --%s takes no value\n", option->name);
      return message;
    }
    // The inline value first, then as many arguments as still needed, taken
    // whatever they look like; only an optional value is tested for a '-'.
    Reading r{option, {option->source, {nullptr, nullptr, nullptr}, 0}};
    Values& v = r.values;
    if (inline_value != nullptr) v.v[v.count++] = inline_value;
    int next = i + 1;
    while (v.count < option->need && next < argc) v.v[v.count++] = argv[next++];
    if (v.count < option->need) return "Not enough arguments\n";
    if (option->optional_second && next < argc && argv[next][0] != '-')
      v.v[v.count++] = argv[next++];
    readings->push_back(r);
    if (option->pass == Pass::kAlone) return nullptr;
    i = next;
  }
  return nullptr;
}

// The options the output plan looks at, in command-line order.
std::vector<PlanOption> PlanOptions(const std::vector<Reading>& readings) {
  std::vector<PlanOption> options;
  for (const Reading& r : readings) {
    const OptionRow& o = *r.option;
    if (o.plan == PlanRole::kOutput)
      options.push_back({PlanOption::kOutput, {r.values.v[0], r.values.v[1]}, r.values.count});
    else if (o.source != 0 && FindPointSource(o.source)->reads_file)
      options.push_back({PlanOption::kPointFile, {r.values.v[0], nullptr}, 1});
    else if (o.plan == PlanRole::kViewer)
      options.push_back({PlanOption::kViewer, {nullptr, nullptr}, 0});
  }
  return options;
}

}  // namespace

uint32_t ToSeed(const char* text) {
  // long long, which has 64 bits wherever long has 32 (WebAssembly), so that
  // every build reads a seed alike.
  return static_cast<uint32_t>(static_cast<unsigned long long>(std::strtoll(text, nullptr, 10)));
}

ParseResult ParseOptions(int argc, char** argv, RunConfig* config) {
  *config = RunConfig{};
  if (argc < 2) {
    std::printf("%s\n\nNo options specified.  Try %s -h for help\n", kBanner,
                argc > 0 && argv[0] != nullptr ? argv[0] : "trimaze");
    return kParseFailed;
  }
  // First every option is read up to the first one that is malformed, so
  // that the output files can be checked against the point files before any
  // is created; then the handlers run in command-line order, and the
  // malformed option is reported where it stands.
  std::vector<Reading> readings;
  const char* problem = ReadOptions(argc, argv, &readings);
  for (const Reading& r : readings)
    if (r.option->pass == Pass::kValue && r.option->handler(config, r.values) != kParseRun)
      return kParseFailed;
  if (!MarginLeavesRoom(config->page)) {
    if (config->page.margin_given)
      std::printf("Option --margin takes a length that leaves room on the page\n");
    else
      std::printf("Option --page takes a paper with room inside the margin of %gpt; give a "
                  "smaller --margin\n", config->page.margin);
    return kParseFailed;
  }
  if (SamePlaceProblem(*config) != 0) return kParseFailed;
  if (OutputPlanProblem(*config, PlanOptions(readings)) != 0) return kParseFailed;
  // No file is created until every option is accepted. An option that
  // stops the run is reported as where it stands: after the "Can not
  // create" line of an earlier -o whose file could not be opened.
  size_t probed = 0;
  for (const Reading& r : readings) {
    const OptionRow& o = *r.option;
    if (o.recipe != nullptr && o.recipe(*config)) {
      config->shape.push_back(o.letter != 0 ? std::string("-") + o.letter
                                            : std::string("--") + o.name);
      for (int k = 0; k < r.values.count; ++k) config->shape.push_back(r.values.v[k]);
    }
    if (o.pass == Pass::kValue) continue;
    if (o.refuses != nullptr && o.refuses(r.values) && ProbeOutputs(*config, &probed))
      return kParseFailed;
    if (o.pass == Pass::kAlone && CreateOutputs(config) != 0) return kParseFailed;
    ParseResult result = o.handler(config, r.values);
    if (result != kParseRun) return result;
  }
  if (problem != nullptr && ProbeOutputs(*config, &probed) != 0) return kParseFailed;
  if (problem == nullptr) return CreateOutputs(config) == 0 ? kParseRun : kParseFailed;
  if (problem == kUnknown)
    PrintHelp();
  else
    std::fputs(problem, stdout);
  return kParseFailed;
}
