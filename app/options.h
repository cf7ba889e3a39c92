// The command line. Every option is described once, in one table
// (options.cpp): its single letter, its long name, how many values it takes,
// its help lines and its handler. Reading, the messages for bad options and
// both help texts are derived from that table, so a new option is one row and
// one handler.
//
// Single-letter options keep their old reading: the letter is an argument's
// second character, lower-cased, whatever its first character ('-U', '/u',
// 'xu' all mean -u). Long options are "--name", with a value as
// "--name=value" or "--name value". An unknown option of either form prints
// the help text and stops with status 1.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/records.h"
#include "output/page.h"

// One -o file, or standard output.
struct OutputFile {
  const char* name = nullptr;  // as given on the command line; none for standard output
  int fd = -1;                 // written directly when >= 0 (pipes, devices, standard output)
  bool replace = false;        // a regular file: the page goes to a temporary file renamed over it
};

// A point source as the command line names it; run in command-line order.
struct PointSource {
  char letter;                   // b, c, s, t, u, r or i
  const char* first;             // its first value
  const char* second = nullptr;  // its second value, for the two-value sources
};

// Everything the command line configures for one run. A plain value: the run
// sequence reads it, and several can be held at once.
struct RunConfig {
  Bounds bounds = kDefaultBounds;  // the rectangle as -x and -y leave it
  bool seeded = false;             // a -d was given
  uint32_t seed = 0;               // the last -d, modulo 2^32
  bool viewer = false;             // -g
  bool quiet = false;              // --quiet: no progress line
  OutputFile output;               // standard output unless -o
  bool has_solution = false;       // -o named a second file
  OutputFile solution;
  std::vector<PointSource> sources;
  bool format_given = false;  // --format: every output in this format
  Format format = Format::kPostScript;
  PageOptions page;    // --page, --margin, --line-width, --dpi
  int count = 1;       // --count: the mazes of seeds seed, seed + 1, ...
  bool label = false;  // --label: a caption under each maze
  int jobs = 0;        // --jobs: threads that make mazes; 0 for one per core
  // With a count above 1 an SVG or PNG output is one file per maze, numbered
  // from its name (maze.svg: maze-001.svg, ...); these are the files
  // created, in maze order, and output or solution only keeps the name.
  std::vector<OutputFile> numbered_output, numbered_solution;
  std::deque<std::string> numbered_names;  // what their names point to
  // The words of the options that shape the drawing (rectangle, point
  // sources, page), in command-line order and normalised ("-u", "10", "12",
  // "--page", "a4"): with the seed, the recipe that makes the drawing again.
  std::vector<std::string> shape;
};

enum ParseResult {
  kParseRun,     // go on with the run
  kParseDone,    // --help or --version answered: stop with status 0
  kParseFailed,  // a bad option, reported on standard output: stop with status 1
};

// Reads the command line into *config, checking every option and creating
// the output files in command-line order; stops at the first problem with
// one message on standard output (files created before it stay created).
// An output file that is one of the point files (the same file, whatever
// the path) is refused before anything is created. Point sources are only
// recorded: RunPointSources runs them.
ParseResult ParseOptions(int argc, char** argv, RunConfig* config);

// Runs the recorded point sources in order, each adding to *points and seeing
// *bounds as the sources before it left them; random points are drawn from
// random. A failing source prints its "...() failed" line on the messages
// stream and the next one runs. Returns 0, or 1 when any source failed.
int RunPointSources(const RunConfig& config, Random* random, Point** points, Bounds* bounds);

// Closes the output descriptors the configuration holds and forgets them.
void CloseOutputs(RunConfig* config);

// The format of an output named name (none for standard output): --format's,
// else the name's.
Format FormatOfOutput(const RunConfig& config, const char* name);

// Whether a book puts the pages of format in numbered files, one per maze.
bool NumberedFormat(Format format);

// The name of maze number (from 1) of count for an output named name:
// "-" and the number, zero-padded to the width of count, before the final
// extension of the file's name ("maze.svg", 7, 100: "maze-007.svg"), or at
// its end when it has none.
std::string NumberedName(const std::string& name, int number, int count);

// A count as the point sources read it: decimal, saturated to the range of
// int (atoi's reading otherwise).
int ToCount(const char* text);

// A seed: decimal, taken modulo 2^32 (atoi's reading otherwise), so that
// every large seed still gives its own maze.
uint32_t ToSeed(const char* text);
