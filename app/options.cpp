#include "app/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/output_file.h"
#include "core/messages.h"
#include "output/caption.h"
#include "points/fill.h"
#include "points/grids.h"
#include "points/point_file.h"
#include "points/shape_file.h"

namespace {

const char kBanner[] = "trimaze 1.0 - triangle maze generator";
const char kVersion[] = "trimaze 1.0";

// One option as read: its letter (0 for a long-only option) and its values.
struct Values {
  char letter;
  const char* v[3];
  int count;
};

using Handler = ParseResult (*)(RunConfig* config, const Values& values);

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
ParseResult Source(RunConfig* config, const Values& values);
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
ParseResult Fill(RunConfig* config, const Values& values) {
  config->sources.push_back({'f', values.v[0]});
  return kParseRun;
}

// The single-letter options in the order of the -h text, then the options
// that have only a long name.
const OptionRow kOptions[] = {
    {'x', nullptr, 1, true, "-x <minx> <maxx>    set x range (default is 72 540)\n", false, nullptr,
     nullptr, RangeX},
    {'y', nullptr, 1, true, "-y <miny> <maxy>    set y range (default is 72 720)\n", false, nullptr,
     nullptr, RangeY},
    {'d', nullptr, 1, false,
     "-d <seed>           seed random number generator with <seed>\n"
     "                    (default is to use time)\n",
     true, nullptr, nullptr, Seed},
    {'g', nullptr, 0, false, "-g                  render to glut window\n", false, nullptr, nullptr,
     Viewer},
    {'o', nullptr, 1, true,
     "-o <output> [sol]   set output files (default is stdout)\n"
     "                    if [sol] is anything not starting with\n"
     "                    '-', solution path will be written to\n"
     "                    that file.\n",
     true, nullptr, nullptr, Output},
    {'i', nullptr, 1, false, "-i <file>           add points listed in <file>\n", false, nullptr,
     nullptr, Source},
    {'u', nullptr, 2, false, "-u <column> <row>   add uniform rectangular grid points\n", false,
     nullptr, nullptr, Source},
    {'t', nullptr, 2, false, "-t <column> <row>   add uniform triangular grid points\n", false,
     nullptr, nullptr, Source},
    {'b', nullptr, 2, false, "-b <column> <row>   add blob grid points\n", false, nullptr, nullptr,
     Source},
    {'c', nullptr, 2, false, "-c <ring> <div>     add circular grid points\n", false, nullptr,
     nullptr, Source},
    {'s', nullptr, 2, false, "-s <spoke> <step>   add spiral grid points\n", false, nullptr,
     nullptr, Source},
    {'r', nullptr, 1, false, "-r <count>          add <count> random points\n", true, nullptr,
     nullptr, Source},
    {0, "help", 0, false, nullptr, false, nullptr, "print this help and exit", Help},
    {0, "version", 0, false, nullptr, false, nullptr, "print the version and exit", Version},
    {0, "quiet", 0, false, nullptr, false, nullptr, "never show the progress line", Quiet},
    {0, "format", 1, false, nullptr, false, "FORMAT",
     "ps, svg, pdf or png (default: from each file name)", FormatOption},
    {0, "page", 1, false, nullptr, false, "PAPER",
     "fit to letter, legal, tabloid, a5-a0 or WxH+unit (24x36in)", Paper},
    {0, "margin", 1, false, nullptr, false, "LENGTH",
     "border in pt, in, mm or cm (36pt; 72pt without --page)", Margin},
    {0, "line-width", 1, false, nullptr, false, "POINTS",
     "width of the walls in points (default: 1 drawing unit)", LineWidth},
    {0, "dpi", 1, false, nullptr, false, "N", "resolution of PNG output (default 150)", Dpi},
    {0, "count", 1, false, nullptr, false, "N",
     "make N mazes, seeds -d, -d + 1, ...: a book (default 1)", Count},
    {0, "label", 0, false, nullptr, false, nullptr, "caption each maze with its number and seed",
     Label},
    {0, "jobs", 1, false, nullptr, false, "N", "threads making a book's mazes (default: cores)",
     Jobs},
    {0, "carve", 1, false, nullptr, false, "STYLE",
     "sweep (default), backtrack (hard), prim (easy) or wilson", Carve},
    {0, "braid", 1, false, nullptr, false, "F",
     "open a share F (0 to 1) of the dead ends into loops", BraidShare},
    {0, "stats", 0, false, nullptr, false, "json",
     "print each maze's figures on standard error (as JSON)", Stats},
    {0, "answers", 1, false, nullptr, false, "WHERE",
     "separate (the second -o file), after (same file) or none", AnswersOption},
    {0, "ends", 1, false, nullptr, false, "STYLE",
     "cells (default), colours (start red, goal green) or openings", EndsOption},
    {0, "start", 1, false, nullptr, false, "PLACE",
     "bottom (default), top, left, right, top-left, ... or X,Y", StartOption},
    {0, "goal", 1, false, nullptr, false, "PLACE",
     "top (default), bottom, left, right, bottom-right, ... or X,Y", GoalOption},
    {0, "shape", 1, false, nullptr, false, "NAME|FILE",
     "maze in circle, ellipse, heart, star, hexagon, ring or FILE", ShapeOption},
    {0, "fill", 1, false, nullptr, false, "N", "add about N points spread evenly over the shape",
     Fill},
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

ParseResult Source(RunConfig* config, const Values& values) {
  config->sources.push_back({values.letter, values.v[0], values.count > 1 ? values.v[1] : nullptr});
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

ParseResult Count(RunConfig* config, const Values& values) {
  long count = ReadWhole(values.v[0], kMostMazes);
  if (count != 0) {
    config->count = static_cast<int>(count);
    return kParseRun;
  }
  std::printf("Option --count takes a whole number from 1 to %ld\n", kMostMazes);
  return kParseFailed;
}

ParseResult Jobs(RunConfig* config, const Values& values) {
  long jobs = ReadWhole(values.v[0], kMostJobs);
  if (jobs != 0) {
    config->jobs = static_cast<int>(jobs);
    return kParseRun;
  }
  std::printf("Option --jobs takes a whole number from 1 to %ld\n", kMostJobs);
  return kParseFailed;
}

ParseResult Carve(RunConfig* config, const Values& values) {
  static const struct {
    const char* name;
    CarveStyle style;
  } kStyles[] = {{"sweep", CarveStyle::kSweep},
                 {"backtrack", CarveStyle::kBacktrack},
                 {"prim", CarveStyle::kPrim},
                 {"wilson", CarveStyle::kWilson}};
  for (const auto& s : kStyles)
    if (std::strcmp(values.v[0], s.name) == 0) {
      config->maze.carve = s.style;
      return kParseRun;
    }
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
  static const struct {
    const char* name;
    Answers where;
  } kPlaces[] = {
      {"separate", Answers::kSeparate}, {"after", Answers::kAfter}, {"none", Answers::kNone}};
  for (const auto& p : kPlaces)
    if (std::strcmp(values.v[0], p.name) == 0) {
      config->answers = p.where;
      return kParseRun;
    }
  std::printf("Option --answers takes separate, after or none\n");
  return kParseFailed;
}

ParseResult EndsOption(RunConfig* config, const Values& values) {
  static const struct {
    const char* name;
    EndsStyle style;
  } kStyles[] = {{"cells", EndsStyle::kCells},
                 {"colours", EndsStyle::kColours},
                 {"openings", EndsStyle::kOpenings}};
  for (const auto& s : kStyles)
    if (std::strcmp(values.v[0], s.name) == 0) {
      config->ends = s.style;
      return kParseRun;
    }
  std::printf("Option --ends takes cells, colours or openings\n");
  return kParseFailed;
}

// A coordinate of X,Y: a plain decimal number, perhaps signed.
bool ReadCoordinate(const std::string& text, double* value) {
  size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (text.size() == sign || text.find_first_not_of("0123456789.", sign) != std::string::npos)
    return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(*value);
}

// Reads a place of an end: a side, a corner or X,Y. Returns 0, or 1 for
// anything else.
int ReadPlace(const char* text, Place* place) {
  static const struct {
    const char* name;
    PlaceKind kind;
  } kPlaces[] = {{"bottom", PlaceKind::kBottom},          {"top", PlaceKind::kTop},
                 {"left", PlaceKind::kLeft},              {"right", PlaceKind::kRight},
                 {"bottom-left", PlaceKind::kBottomLeft}, {"bottom-right", PlaceKind::kBottomRight},
                 {"top-left", PlaceKind::kTopLeft},       {"top-right", PlaceKind::kTopRight}};
  for (const auto& p : kPlaces)
    if (std::strcmp(text, p.name) == 0) {
      *place = Place{p.kind};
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

// Options that only set values: they are all handled, in command-line
// order, before the others, so that a refused one touches nothing and the
// output files know the count and format when they are created.
bool SetsValueOnly(const OptionRow* option) {
  Handler h = option->handler;
  return h == FormatOption || h == Paper || h == Margin || h == LineWidth || h == Dpi ||
         h == Count || h == Label || h == Jobs || h == Carve || h == BraidShare || h == Stats ||
         h == AnswersOption || h == ShapeOption || h == EndsOption || h == StartOption ||
         h == GoalOption;
}

// Whether an option shapes the drawing, and so belongs in its recipe.
bool ShapesDrawing(const OptionRow* option) {
  Handler h = option->handler;
  return h == RangeX || h == RangeY || h == Source || h == Paper || h == Margin || h == LineWidth ||
         h == Label || h == Carve || h == BraidShare || h == ShapeOption || h == Fill ||
         h == EndsOption || h == StartOption || h == GoalOption;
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

// Whether an option that shapes the drawing leaves it as it is without the
// option, and so stays out of the recipe: --carve and --braid when the last
// of them asks for the default carving or no braiding.
bool LeavesDrawing(const RunConfig& config, const Reading& r) {
  Handler h = r.option->handler;
  return (h == Carve && config.maze.carve == CarveStyle::kSweep) ||
         (h == BraidShare && config.maze.braid == 0) ||
         (h == EndsOption && config.ends == EndsStyle::kCells);
}

// The same place for both ends would make them one cell.
int SamePlaceProblem(const RunConfig& config) {
  const Place& a = config.maze.start;
  const Place& b = config.maze.goal;
  if (!(config.start_given || config.goal_given) || a.kind != b.kind ||
      (a.kind == PlaceKind::kPoint && (a.x != b.x || a.y != b.y)))
    return 0;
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
    Reading r{option, {option->letter, {nullptr, nullptr, nullptr}, 0}};
    Values& v = r.values;
    if (inline_value != nullptr) v.v[v.count++] = inline_value;
    int next = i + 1;
    while (v.count < option->need && next < argc) v.v[v.count++] = argv[next++];
    if (v.count < option->need) return "Not enough arguments\n";
    if (option->optional_second && next < argc && argv[next][0] != '-')
      v.v[v.count++] = argv[next++];
    readings->push_back(r);
    if (option->handler == Help || option->handler == Version) return nullptr;
    i = next;
  }
  return nullptr;
}

// The names one -o value stands for: its numbered files in a book of a
// numbered format, else the name itself.
std::vector<std::string> FilesOf(const RunConfig& config, const char* name) {
  if (config.count < 2 || !NumberedFormat(FormatOfOutput(config, name))) return {name};
  std::vector<std::string> names;
  for (int m = 1; m <= config.count; ++m) names.push_back(NumberedName(name, m, config.count));
  return names;
}

// A file as a path names it: its device and inode when it exists, else its
// folder resolved and its name, which is what a file made there would be.
struct FileKey {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;
};

FileKey KeyOf(const std::string& name) {
  FileKey key;
  struct stat st;
  if (stat(name.c_str(), &st) == 0) {
    key.exists = true;
    key.dev = st.st_dev;
    key.ino = st.st_ino;
    return key;
  }
  size_t slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return key;
  key.path = std::string(resolved) + "/" + name.substr(slash == std::string::npos ? 0 : slash + 1);
  return key;
}

bool SameFile(const FileKey& a, const FileKey& b) {
  if (a.exists || b.exists) return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino;
  return !a.path.empty() && a.path == b.path;
}

// Refuses, with one line on standard output, an output file that is the
// same file as a point file (through a symbolic or hard link as well, or
// by two paths to a file that does not exist yet, which the output would
// make): writing it would destroy the points, or give the empty file, before
// they are read. Devices such as /dev/null are both read and written
// harmlessly.
int SameFileAsPointFile(const RunConfig& config, const std::vector<Reading>& readings) {
  for (const Reading& in : readings) {
    if (in.option->handler != Source || in.values.letter != 'i') continue;
    struct stat si;
    if (stat(in.values.v[0], &si) == 0 && (S_ISCHR(si.st_mode) || S_ISBLK(si.st_mode))) continue;
    FileKey point_file = KeyOf(in.values.v[0]);
    for (const Reading& out : readings) {
      if (out.option->handler != Output) continue;
      for (int k = 0; k < out.values.count; ++k) {
        for (const std::string& name : FilesOf(config, out.values.v[k])) {
          if (!SameFile(KeyOf(name), point_file)) continue;
          std::printf("Can not create %s: it is the point file %s\n", name.c_str(), in.values.v[0]);
          return 1;
        }
      }
    }
  }
  return 0;
}

// A book goes to files: refused with one line for the viewer, and for SVG
// or PNG pages on standard output, which has room for one file. Each maze
// reads the point files anew, which a pipe cannot give.
int BookProblem(const RunConfig& config, const std::vector<Reading>& readings) {
  if (config.count < 2) return 0;
  bool named = false;
  for (const Reading& r : readings) {
    if (r.option->handler == Viewer) {
      std::printf("Option --count above 1 makes pages, which -g does not\n");
      return 1;
    }
    struct stat st;
    if (r.option->handler == Source && r.values.letter == 'i' && stat(r.values.v[0], &st) == 0 &&
        (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
      std::printf(
          "Option --count above 1 reads the point file %s once per maze; a pipe gives "
          "its points once\n",
          r.values.v[0]);
      return 1;
    }
    if (r.option->handler == Output) {
      named = true;
      // Numbered files go beside a regular file; a device, a FIFO or an
      // inherited descriptor takes one page.
      for (int k = 0; k < r.values.count; ++k) {
        const char* name = r.values.v[k];
        if (!NumberedFormat(FormatOfOutput(config, name))) continue;
        if (!IsInheritedDescriptor(name) && (stat(name, &st) != 0 || S_ISREG(st.st_mode)))
          continue;
        std::printf(
            "Option --count above 1 puts SVG and PNG pages in numbered files beside %s, which is "
            "not a regular file\n",
            name);
        return 1;
      }
    }
  }
  if (!named && NumberedFormat(FormatOfOutput(config, nullptr))) {
    std::printf("Option --count above 1 needs -o with file names for SVG and PNG pages\n");
    return 1;
  }
  return 0;
}

// Whether the options named so far would have their files opened, for a
// command line stopped at a later option: the first that would not gives
// its "Can not create" line, as it did when files were created as they were
// met, but nothing is left behind. *probed counts the names tested already.
int ProbeOutputs(const RunConfig& config, size_t* probed) {
  for (; *probed < config.named_outputs.size(); ++*probed)
    for (const std::string& name : FilesOf(config, config.named_outputs[*probed]))
      if (ProbeOutputFile(name.c_str()) != 0) return 1;
  return 0;
}

// Creates the files of every -o in command-line order; output and solution
// keep theirs open, the others are closed, created and empty. When one
// cannot be created, the ones made before it are removed again.
int CreateOutputs(RunConfig* config) {
  std::vector<OutputFile> files;
  std::vector<int> owner;  // the place in named_outputs each file is for
  std::string folder;      // the last folder found to take new files
  for (size_t i = 0; i < config->named_outputs.size(); ++i) {
    const char* name = config->named_outputs[i];
    bool numbered = config->count > 1 && NumberedFormat(FormatOfOutput(*config, name));
    for (const std::string& file : FilesOf(*config, name)) {
      if (numbered) config->numbered_names.push_back(file);
      files.emplace_back();
      owner.push_back(static_cast<int>(i));
      const char* path = numbered ? config->numbered_names.back().c_str() : name;
      if (OpenOutputFile(path, &files.back(), &folder) == 0) continue;
      files.pop_back();
      for (OutputFile& made : files) RemoveCreatedOutput(&made);
      return 1;
    }
  }
  for (size_t f = 0; f < files.size(); ++f) {
    int i = owner[f];
    if (i != config->output_at && i != config->solution_at) {
      CloseOutputFile(&files[f]);
      continue;
    }
    OutputFile& out = i == config->output_at ? config->output : config->solution;
    std::vector<OutputFile>& numbered =
        i == config->output_at ? config->numbered_output : config->numbered_solution;
    if (files[f].name == config->named_outputs[i]) {
      out = files[f];
    } else {
      out.name = config->named_outputs[i];
      numbered.push_back(files[f]);
    }
  }
  return 0;
}

// The output and the answer file the -o options leave, as the handlers will
// set them: the last -o names the output, the last with two names the
// answer file (none when no -o names one). Both none with -g, which writes
// no page.
struct NamedOutputs {
  const char* output = nullptr;
  const char* solution = nullptr;
  bool pages = true;
};

NamedOutputs OutputsNamed(const std::vector<Reading>& readings) {
  NamedOutputs named;
  for (const Reading& r : readings) {
    if (r.option->handler == Viewer) named = NamedOutputs{nullptr, nullptr, false};
    if (r.option->handler != Output) continue;
    named.output = r.values.v[0];
    if (r.values.count == 2) named.solution = r.values.v[1];
  }
  return named;
}

// A file as the file system knows it: its device and inode when it exists,
// else its folder's and its last name (following links that lead nowhere
// yet), so that two names of a file still to be made compare equal too.
struct FileIdentity {
  bool known = false;  // a regular file, or a name in an existing folder
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string leaf;  // for a file still to be made
};

FileIdentity IdentityOf(std::string name) {
  FileIdentity id;
  // Names of inherited descriptors are written through the descriptor, in
  // turn, whatever file is behind it.
  if (name == "/dev/stdout" || name == "/dev/stderr" || name.rfind("/dev/fd/", 0) == 0 ||
      name.rfind("/proc/self/fd/", 0) == 0)
    return id;
  for (int links = 0; links < 40; ++links) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) return id;
      id.known = id.exists = true;
      id.dev = st.st_dev;
      id.ino = st.st_ino;
      return id;
    }
    size_t slash = name.rfind('/');
    std::string folder = slash == std::string::npos ? "./" : name.substr(0, slash + 1);
    char target[4096];
    ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
    if (length > 0) {  // a link to a file still to be made
      target[length] = '\0';
      name = target[0] == '/' ? std::string(target) : folder + target;
      continue;
    }
    if (stat(folder.c_str(), &st) != 0) return id;
    id.known = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    return id;
  }
  return id;
}

bool SameFile(const std::string& a, const std::string& b) {
  FileIdentity x = IdentityOf(a), y = IdentityOf(b);
  return x.known && y.known && x.exists == y.exists && x.dev == y.dev && x.ino == y.ino &&
         x.leaf == y.leaf;
}

// Refuses, with one line on standard output, an answer file that is the
// output file itself (by another name or a link as well): the answer would
// replace the maze. Devices and inherited descriptors take both in turn.
int SameOutputTwice(const RunConfig& config, const std::vector<Reading>& readings) {
  NamedOutputs named = OutputsNamed(readings);
  if (!named.pages || named.output == nullptr || named.solution == nullptr) return 0;
  // A book's SVG and PNG pages go to numbered files, pair by pair.
  bool numbered_output = config.count > 1 && NumberedFormat(FormatOfOutput(config, named.output));
  bool numbered_solution =
      config.count > 1 && NumberedFormat(FormatOfOutput(config, named.solution));
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int k = 1; k <= config.count; ++k) {
    pairs.push_back(
        {numbered_output ? NumberedName(named.output, k, config.count) : named.output,
         numbered_solution ? NumberedName(named.solution, k, config.count) : named.solution});
    if (!numbered_output && !numbered_solution) break;
  }
  for (const auto& pair : pairs) {
    if (!SameFile(pair.first, pair.second)) continue;
    std::printf(
        "The maze and its answer can not both go to %s; --answers=after puts both in one "
        "file\n",
        pair.second.c_str());
    return 1;
  }
  return 0;
}

// Whether a range option's values read as a number that is not finite, which
// the option refuses.
bool RangeRefused(const Values& values) {
  for (int k = 0; k < values.count; ++k) {
    double value;
    if (std::sscanf(values.v[k], "%lf", &value) == 1 && !std::isfinite(value)) return true;
  }
  return false;
}

// --answers=after and none write one file; after only where a file holds
// several pages.
int AnswersProblem(const RunConfig& config, const std::vector<Reading>& readings) {
  if (config.answers == Answers::kSeparate) return 0;
  NamedOutputs named = OutputsNamed(readings);
  if (!named.pages) return 0;
  const char* option = config.answers == Answers::kAfter ? "after" : "none";
  if (named.solution != nullptr) {
    std::printf("Option --answers=%s writes one file: -o takes one name with it\n", option);
    return 1;
  }
  Format format = FormatOfOutput(config, named.output);
  if (config.answers == Answers::kAfter && format != Format::kPostScript &&
      format != Format::kPdf) {
    std::printf("Option --answers=after needs PostScript or PDF, which hold several pages\n");
    return 1;
  }
  return 0;
}

}  // namespace

Format FormatOfOutput(const RunConfig& config, const char* name) {
  return config.format_given ? config.format : FormatOfName(name);
}

bool NumberedFormat(Format format) { return !FormatRow(format).book; }

std::string NumberedName(const std::string& name, int number, int count) {
  int width = static_cast<int>(std::to_string(count).size());
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  size_t base = name.rfind('/');
  base = base == std::string::npos ? 0 : base + 1;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= base) return name + "-" + digits;
  return name.substr(0, dot) + "-" + digits + name.substr(dot);
}

int ToCount(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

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
    if (SetsValueOnly(r.option) && r.option->handler(config, r.values) != kParseRun)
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
  if (BookProblem(*config, readings) != 0) return kParseFailed;
  if (SameFileAsPointFile(*config, readings) != 0) return kParseFailed;
  if (AnswersProblem(*config, readings) != 0 || SameOutputTwice(*config, readings) != 0)
    return kParseFailed;
  // No file is created until every option is accepted. An option that
  // stops the run is reported as where it stands: after the "Can not
  // create" line of an earlier -o whose file could not be opened.
  size_t probed = 0;
  for (const Reading& r : readings) {
    if (ShapesDrawing(r.option) && !LeavesDrawing(*config, r)) {
      config->shape.push_back(r.option->letter != 0 ? std::string("-") + r.option->letter
                                                    : std::string("--") + r.option->name);
      for (int k = 0; k < r.values.count; ++k) config->shape.push_back(r.values.v[k]);
    }
    if (SetsValueOnly(r.option)) continue;
    Handler h = r.option->handler;
    if (((h == RangeX || h == RangeY) && RangeRefused(r.values)) && ProbeOutputs(*config, &probed))
      return kParseFailed;
    // What --help and --version answer comes after the files before them.
    if ((h == Help || h == Version) && CreateOutputs(config) != 0) return kParseFailed;
    ParseResult result = h(config, r.values);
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

int RunPointSources(const RunConfig& config, Random* random, Point** points, Bounds* bounds,
                    const ShapeArea* shape) {
  int result = 0;
  for (const PointSource& s : config.sources) {
    int failed = 0;
    const char* name = nullptr;
    switch (s.letter) {
      case 'b':
        failed = BlobGrid(points, bounds, ToCount(s.first), ToCount(s.second));
        name = "BlobGrid";
        break;
      case 'c':
        failed = CircularGrid(points, bounds, ToCount(s.first), ToCount(s.second));
        name = "CircularGrid";
        break;
      case 's':
        failed = SpiralGrid(points, bounds, ToCount(s.first), ToCount(s.second));
        name = "SpiralGrid";
        break;
      case 't':
        failed = TriangleGrid(points, bounds, ToCount(s.first), ToCount(s.second));
        name = "TriangleGrid";
        break;
      case 'u':
        failed = UniformGrid(points, bounds, ToCount(s.first), ToCount(s.second));
        name = "UniformGrid";
        break;
      case 'r':
        failed = RandomGrid(points, bounds, ToCount(s.first), random);
        name = "RandomGrid";
        break;
      case 'f':
        failed = FillGrid(points, bounds, ToCount(s.first), shape ? &shape->outline : nullptr,
                          shape ? &shape->index : nullptr, random);
        name = "FillGrid";
        break;
      case 'i':
        if (LoadGrid(points, bounds, s.first) != 0) {
          std::fprintf(MessageStream(), "LoadGrid(\"%s\") failed\n", s.first);
          result = 1;
        }
        break;
    }
    if (failed != 0) {
      std::fprintf(MessageStream(), "%s() failed\n", name);
      result = 1;
    }
  }
  return result;
}
