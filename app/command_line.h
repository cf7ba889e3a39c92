// What the command line asks for, as the option parser (app/options.h)
// reads it: the rectangle, the seed, the point sources in order, the page,
// and the names of the files, in command-line order. A plain value that
// reading fills in and nothing else touches: the files it names are probed
// and created by the run sequence from the output plan made of it
// (app/output_plan.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/words.h"
#include "maze/maze.h"
#include "output/drawing.h"
#include "output/formats.h"
#include "output/page.h"
#include "points/point_sources.h"
#include "shapes/image_mask.h"
#include "shapes/outline.h"

// What --stats prints for each maze on standard error.
enum class StatsForm { kNone, kText, kJson };

// Where the answer (the maze with its route shaded) goes.
enum class Answers {
  kSeparate,  // to the second -o name; with one output, that page shows the route
  kAfter,     // into the same file, after the maze pages (PostScript and PDF)
  kNone,      // nowhere: no page shows the route
};

// The words of --answers.
inline constexpr WordRow<Answers> kAnswersPlaces[] = {
    {"separate", Answers::kSeparate, "the second -o file", "a file of its own", true},
    {"after", Answers::kAfter, "same file", "after the mazes", false},
    {"none", Answers::kNone, nullptr, "none", false},
};

// An option that names files, or that decides whether any page is written,
// in command-line order: what the output plan is made of.
struct FileOption {
  enum Kind {
    kOutput,     // -o, with its one or two names
    kPointFile,  // a point source that reads the file it names
    kViewer,     // -g: the maze is shown, no page is written
  } kind;
  const char* names[2];
  int count;  // names given
};

struct CommandLine {
  Bounds bounds = kDefaultBounds;    // the rectangle as -x and -y leave it
  bool range_given = false;          // a -x or a -y was given
  bool seeded = false;               // a -d was given
  uint32_t seed = 0;                 // the last -d, modulo 2^32
  bool viewer = false;               // -g
  bool quiet = false;                // --quiet: no progress line
  std::vector<FileOption> files;     // -o, the point files and -g, in command-line order
  std::vector<PointSource> sources;  // in command-line order
  // --shape: the outline the maze fills, in its own coordinates (each run
  // fits it into bounds); none for the whole rectangle.
  std::shared_ptr<const Outline> outline;
  SilhouetteRule silhouette;  // --threshold, --invert: how --shape reads an image's pixels
  // --cells and --cell-size (in points on paper), 0 when not given; the
  // text of the last of them, for the fill they make (app/sizes.h).
  long cells = 0;
  double cell_size = 0;
  const char* cells_text = nullptr;
  bool format_given = false;  // --format: every output in this format
  Format format = Format::kPostScript;
  PageOptions page;    // --page, --margin, --line-width, --dpi
  int count = 1;       // --count: the mazes of seeds seed, seed + 1, ...
  bool label = false;  // --label: a caption under each maze
  int jobs = 0;        // --jobs: threads that make mazes; 0 for one per core

  MazeStyle maze;                                // --carve, --braid, --start, --goal
  bool start_given = false, goal_given = false;  // a --start, a --goal
  EndsStyle ends = EndsStyle::kCells;            // --ends
  StatsForm stats = StatsForm::kNone;            // --stats
  Answers answers = Answers::kSeparate;          // --answers
  // The words of the options that shape the drawing (rectangle, point
  // sources, page), in command-line order and normalised ("-u", "10", "12",
  // "--page", "a4"): with the seed, the recipe that makes the drawing again.
  std::vector<std::string> shape;
};
