// What the command line configures for one run, as the option parser fills
// it in and the run sequence reads it: the rectangle, the seed, the point
// sources in order, the page and the output files, held open from the moment
// the whole command line is accepted (app/output_file.h).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/records.h"
#include "maze/maze.h"
#include "output/drawing.h"
#include "output/formats.h"
#include "output/page.h"
#include "points/point_sources.h"
#include "shapes/outline.h"

// What --stats prints for each maze on standard error.
enum class StatsForm { kNone, kText, kJson };

// Where the answer (the maze with its route shaded) goes.
enum class Answers {
  kSeparate,  // to the second -o name; with one output, that page shows the route
  kAfter,     // into the same file, after the maze pages (PostScript and PDF)
  kNone,      // nowhere: no page shows the route
};

// One -o file, or standard output.
struct OutputFile {
  const char* name = nullptr;  // as given on the command line; none for standard output
  int fd = -1;                 // written directly when >= 0 (pipes, devices, standard output)
  bool replace = false;        // a regular file: the page goes to a temporary file renamed over it
  bool created = false;        // the file did not exist before this run made it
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
  std::vector<PointSource> sources;  // in command-line order
  // --shape: the outline the maze fills, in its own coordinates (each run
  // fits it into bounds); none for the whole rectangle.
  std::shared_ptr<const Outline> outline;
  bool format_given = false;  // --format: every output in this format
  Format format = Format::kPostScript;
  PageOptions page;    // --page, --margin, --line-width, --dpi
  int count = 1;       // --count: the mazes of seeds seed, seed + 1, ...
  bool label = false;  // --label: a caption under each maze
  int jobs = 0;        // --jobs: threads that make mazes; 0 for one per core

  MazeStyle maze;                        // --carve, --braid, --start, --goal
  bool start_given = false, goal_given = false;  // a --start, a --goal
  EndsStyle ends = EndsStyle::kCells;            // --ends
  StatsForm stats = StatsForm::kNone;    // --stats
  Answers answers = Answers::kSeparate;  // --answers
  // With a count above 1 an SVG or PNG output is one file per maze, numbered
  // from its name (maze.svg: maze-001.svg, ...); these are the files
  // created, in maze order, and output or solution only keeps the name.
  std::vector<OutputFile> numbered_output, numbered_solution;
  std::deque<std::string> numbered_names;  // what their names point to
  // Every name -o gave, in command-line order: each is created once the
  // whole command line is accepted, the earlier ones staying empty.
  std::vector<const char*> named_outputs;
  int output_at = -1, solution_at = -1;  // output's and solution's place among them
  // The words of the options that shape the drawing (rectangle, point
  // sources, page), in command-line order and normalised ("-u", "10", "12",
  // "--page", "a4"): with the seed, the recipe that makes the drawing again.
  std::vector<std::string> shape;
};
