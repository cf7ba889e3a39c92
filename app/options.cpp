#include "app/options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "points/grids.h"
#include "points/point_file.h"

RunState run;

namespace {

const char kBanner[] = "trimaze 1.0 - triangle maze generator";

void PrintHelp() {
  std::printf(
      "%s\n\nOptions:\n"
      "-x <minx> <maxx>    set x range (default is 72 540)\n"
      "-y <miny> <maxy>    set y range (default is 72 720)\n"
      "-d <seed>           seed random number generator with <seed>\n"
      "                    (default is to use time)\n\n",
      kBanner);
  std::printf("-g                  render to glut window\n");
  std::printf(
      "-o <output> [sol]   set output files (default is stdout)\n"
      "                    if [sol] is anything not starting with\n"
      "                    '-', solution path will be written to\n"
      "                    that file.\n\n");
  std::printf(
      "-i <file>           add points listed in <file>\n"
      "-u <column> <row>   add uniform rectangular grid points\n"
      "-t <column> <row>   add uniform triangular grid points\n"
      "-b <column> <row>   add blob grid points\n"
      "-c <ring> <div>     add circular grid points\n"
      "-s <spoke> <step>   add spiral grid points\n"
      "-r <count>          add <count> random points\n\n");
}

// The option letter: the second character, lower-cased; 0 when there is none.
char LetterOf(const char* arg) {
  if (arg[0] == '\0') return 0;
  return static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
}

// How many values must follow the option, or -1 for an unknown letter.
int ValuesNeeded(char letter) {
  switch (letter) {
    case 'b':
    case 'c':
    case 's':
    case 't':
    case 'u':
      return 2;
    case 'i':
    case 'r':
    case 'd':
    case 'o':
    case 'x':
    case 'y':
      return 1;
    case 'g':
      return 0;
    default:
      return -1;
  }
}

// True when argv[i] exists and is an optional second value of -o, -x, -y.
bool HasSecondValue(int argc, char** argv, int i) { return i < argc && argv[i][0] != '-'; }

// Reads text into *field with "%lf"; text that does not convert leaves it.
void ReadDouble(const char* text, double* field) {
  double value;
  if (std::sscanf(text, "%lf", &value) == 1) *field = value;
}

void CloseFile(std::FILE** stream) {
  if (*stream != nullptr && *stream != stdout) std::fclose(*stream);
  *stream = nullptr;
}

// Applies -x or -y at argv[i]; returns how many values it took.
int ReadRange(int argc, char** argv, int i, double* low, double* high) {
  if (HasSecondValue(argc, argv, i + 2)) {
    ReadDouble(argv[i + 1], low);
    ReadDouble(argv[i + 2], high);
    return 2;
  }
  ReadDouble(argv[i + 1], high);
  *high = *high + 72;
  *low = 72;
  return 1;
}

int OpenOutput(const char* name, std::FILE** stream, const char** stream_name) {
  std::FILE* file = std::fopen(name, "w+");
  if (file == nullptr) {
    std::printf("Can not create %s\n", name);
    return 1;
  }
  CloseFile(stream);
  *stream = file;
  *stream_name = name;
  return 0;
}

int FirstPass(int argc, char** argv) {
  for (int i = 1; i < argc;) {
    char letter = LetterOf(argv[i]);
    int need = ValuesNeeded(letter);
    if (need < 0) {
      PrintHelp();
      return 1;
    }
    if (i + need >= argc) {
      std::printf("Not enough arguments\n");
      return 1;
    }
    int used = need;
    switch (letter) {
      case 'd':
        SeedRandom(static_cast<uint32_t>(ToInt(argv[i + 1])));
        break;
      case 'g':
        CloseFile(&run.output);
        CloseFile(&run.solution);
        run.output_name = run.solution_name = nullptr;
        run.viewer = true;
        break;
      case 'o':
        if (OpenOutput(argv[i + 1], &run.output, &run.output_name) != 0) return 1;
        if (HasSecondValue(argc, argv, i + 2)) {
          if (OpenOutput(argv[i + 2], &run.solution, &run.solution_name) != 0) return 1;
          used = 2;
        }
        break;
      case 'x':
      case 'y': {
        bool x = letter == 'x';
        double* low = x ? &run.bounds.minx : &run.bounds.miny;
        double* high = x ? &run.bounds.maxx : &run.bounds.maxy;
        used = ReadRange(argc, argv, i, low, high);
        // An infinite or undefined side would turn every later stage into
        // noise, so it is refused like any other bad option.
        if (!std::isfinite(*low) || !std::isfinite(*high)) {
          std::printf("The %c range must be finite numbers\n", letter);
          return 1;
        }
        break;
      }
      default:
        break;
    }
    i += 1 + used;
  }
  return 0;
}

void SecondPass(int argc, char** argv) {
  Point** points = &run.points;
  Bounds* bounds = &run.bounds;
  for (int i = 1; i < argc;) {
    char letter = LetterOf(argv[i]);
    int used = ValuesNeeded(letter);
    const char* v1 = used > 0 ? argv[i + 1] : nullptr;
    const char* v2 = used > 1 ? argv[i + 2] : nullptr;
    switch (letter) {
      case 'b':
        if (BlobGrid(points, bounds, ToInt(v1), ToInt(v2)) != 0)
          std::fputs("BlobGrid() failed\n", stderr);
        break;
      case 'c':
        if (CircularGrid(points, bounds, ToInt(v1), ToInt(v2)) != 0)
          std::fputs("CircularGrid() failed\n", stderr);
        break;
      case 's':
        if (SpiralGrid(points, bounds, ToInt(v1), ToInt(v2)) != 0)
          std::fputs("SpiralGrid() failed\n", stderr);
        break;
      case 't':
        if (TriangleGrid(points, bounds, ToInt(v1), ToInt(v2)) != 0)
          std::fputs("TriangleGrid() failed\n", stderr);
        break;
      case 'u':
        if (UniformGrid(points, bounds, ToInt(v1), ToInt(v2)) != 0)
          std::fputs("UniformGrid() failed\n", stderr);
        break;
      case 'r':
        if (RandomGrid(points, bounds, ToInt(v1)) != 0) std::fputs("RandomGrid() failed\n", stderr);
        break;
      case 'i':
        if (LoadGrid(points, bounds, v1) != 0)
          std::fprintf(stderr, "LoadGrid(\"%s\") failed\n", v1);
        break;
      case 'o':
      case 'x':
      case 'y':
        if (HasSecondValue(argc, argv, i + 2)) used = 2;
        break;
      default:
        break;
    }
    i += 1 + used;
  }
}

}  // namespace

int ToInt(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

int CloseStreams() {
  int result = 0;
  struct {
    std::FILE** stream;
    const char** name;
  } streams[] = {{&run.output, &run.output_name}, {&run.solution, &run.solution_name}};
  for (auto& s : streams) {
    std::FILE* f = *s.stream;
    if (f != nullptr && f != stdout && std::fclose(f) != 0) {
      std::fprintf(stderr, "Error writing %s\n", *s.name);
      result = 1;
    }
    *s.stream = nullptr;
    *s.name = nullptr;
  }
  return result;
}

int ParseOptions(int argc, char** argv) {
  run.bounds = kDefaultBounds;
  run.output = stdout;
  run.solution = nullptr;
  run.output_name = run.solution_name = nullptr;
  run.viewer = false;

  if (argc < 2) {
    std::printf("%s\n\nNo options specified.  Try %s -h for help\n", kBanner,
                argc > 0 && argv[0] != nullptr ? argv[0] : "trimaze");
    return 1;
  }
  if (FirstPass(argc, argv) != 0) return 1;
  SecondPass(argc, argv);
  return 0;
}
