#include "app/options.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  // Files named by -o stay created and empty; no page is written.
  CloseOutputs(config);
  config->output = OutputFile{};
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
     "border around the maze, in pt, in, mm or cm (default 36pt)", Margin},
    {0, "line-width", 1, false, nullptr, false, "POINTS",
     "width of the walls in points (default: 1 drawing unit)", LineWidth},
    {0, "dpi", 1, false, nullptr, false, "N", "resolution of PNG output (default 150)", Dpi},
    {0, "count", 1, false, nullptr, false, "N",
     "make N mazes, seeds -d, -d + 1, ...: a book (default 1)", Count},
    {0, "label", 0, false, nullptr, false, nullptr, "caption each maze with its number and seed",
     Label},
    {0, "jobs", 1, false, nullptr, false, "N", "threads making a book's mazes (default: cores)",
     Jobs},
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

// Opens the output name into *out, or, for a book in numbered files, each
// of its numbered files into *numbered, *out keeping only the name. What
// they held before is closed once the new files are open.
int OpenOutput(RunConfig* config, const char* name, OutputFile* out,
               std::vector<OutputFile>* numbered) {
  OutputFile file;
  std::vector<OutputFile> files;
  if (config->count > 1 && NumberedFormat(FormatOfOutput(*config, name))) {
    file.name = name;
    for (int k = 1; k <= config->count; ++k) {
      config->numbered_names.push_back(NumberedName(name, k, config->count));
      files.emplace_back();
      if (OpenOutputFile(config->numbered_names.back().c_str(), &files.back()) != 0) {
        CloseOutputFiles(&files);
        return 1;
      }
    }
  } else if (OpenOutputFile(name, &file) != 0) {
    return 1;
  }
  CloseOutputFile(out);
  CloseOutputFiles(numbered);
  *out = file;
  *numbered = std::move(files);
  return 0;
}

ParseResult Output(RunConfig* config, const Values& values) {
  // A later -o replaces the output and leaves the earlier file as created;
  // it replaces the solution file only when it names one.
  if (OpenOutput(config, values.v[0], &config->output, &config->numbered_output) != 0)
    return kParseFailed;
  if (values.count == 2) {
    if (OpenOutput(config, values.v[1], &config->solution, &config->numbered_solution) != 0)
      return kParseFailed;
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

ParseResult LineWidth(RunConfig* config, const Values& values) {
  double width;
  if (ParseLength(values.v[0], &width) == 0 && width > 0) {
    config->page.line_width = width;
    config->page.line_width_given = true;
    return kParseRun;
  }
  std::printf("Option --line-width takes a positive width in points, e.g. 0.5\n");
  return kParseFailed;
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
         h == Count || h == Label || h == Jobs || h == ShapeOption;
}

// Whether an option shapes the drawing, and so belongs in its recipe.
bool ShapesDrawing(const OptionRow* option) {
  Handler h = option->handler;
  return h == RangeX || h == RangeY || h == Source || h == Paper || h == Margin || h == LineWidth ||
         h == ShapeOption || h == Fill;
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
    if (option == nullptr) return kUnknown;
    if (inline_value != nullptr && option->need == 0) {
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

// Refuses, with one line on standard output, an output file that is the
// same file as a point file (through a symbolic or hard link as well):
// writing it would destroy the points before they are read. Devices such as
// /dev/null are both read and written harmlessly.
int SameFileAsPointFile(const RunConfig& config, const std::vector<Reading>& readings) {
  for (const Reading& in : readings) {
    if (in.option->handler != Source || in.values.letter != 'i') continue;
    struct stat si;
    if (stat(in.values.v[0], &si) != 0 || S_ISCHR(si.st_mode) || S_ISBLK(si.st_mode)) continue;
    for (const Reading& out : readings) {
      if (out.option->handler != Output) continue;
      for (int k = 0; k < out.values.count; ++k) {
        std::vector<std::string> names{out.values.v[k]};
        if (config.count > 1 && NumberedFormat(FormatOfOutput(config, out.values.v[k]))) {
          names.clear();
          for (int m = 1; m <= config.count; ++m)
            names.push_back(NumberedName(out.values.v[k], m, config.count));
        }
        for (const std::string& name : names) {
          struct stat so;
          if (stat(name.c_str(), &so) != 0 || so.st_dev != si.st_dev || so.st_ino != si.st_ino)
            continue;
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
    named |= r.option->handler == Output;
  }
  if (!named && NumberedFormat(FormatOfOutput(config, nullptr))) {
    std::printf("Option --count above 1 needs -o with file names for SVG and PNG pages\n");
    return 1;
  }
  return 0;
}

}  // namespace

Format FormatOfOutput(const RunConfig& config, const char* name) {
  return config.format_given ? config.format : FormatOfName(name);
}

bool NumberedFormat(Format format) { return format == Format::kSvg || format == Format::kPng; }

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
  return static_cast<uint32_t>(static_cast<unsigned long>(std::strtol(text, nullptr, 10)));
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
    std::printf("Option --margin takes a length that leaves room on the page\n");
    return kParseFailed;
  }
  if (BookProblem(*config, readings) != 0) return kParseFailed;
  if (SameFileAsPointFile(*config, readings) != 0) return kParseFailed;
  for (const Reading& r : readings) {
    if (ShapesDrawing(r.option)) {
      config->shape.push_back(r.option->letter != 0 ? std::string("-") + r.option->letter
                                                    : std::string("--") + r.option->name);
      for (int k = 0; k < r.values.count; ++k) config->shape.push_back(r.values.v[k]);
    }
    if (SetsValueOnly(r.option)) continue;
    ParseResult result = r.option->handler(config, r.values);
    if (result != kParseRun) return result;
  }
  if (problem == nullptr) return kParseRun;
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
