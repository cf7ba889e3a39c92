// One maze's run, from the command line's point sources to its drawing. A
// run owns everything it uses (its random generator, its points, its mesh),
// so that a book can make several at once, one per thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "core/progress.h"
#include "core/random.h"
#include "core/records.h"
#include "maze/maze.h"
#include "output/formats.h"
#include "triangulation/triangle_tree.h"

struct MazeRun {
  Random random;
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds = kDefaultBounds;
  FinishedMaze maze;  // the finished maze, once made
  MazeStats stats;    // counted when the command line asks for --stats
  // The places among the command line's point sources of those that failed.
  std::vector<size_t> failed_sources;
  // The random source as it stood just before the maze was carved, and the
  // style it was carved in: enough to carve the same mesh again.
  Random before_carving;
  MazeStyle style;
};

// Makes the maze of config with the seed: the point sources, the
// triangulation and the maze, their messages on MessageStream(), marked
// (MarkMessages) after each stage that goes on; the messages after the last
// mark are those of the stage that failed. Returns 0 when the maze was
// made; *status becomes 1 when any stage failed, which a failing point
// source does without stopping the rest. progress may be none.
int MakeMaze(const CommandLine& line, uint32_t seed, Progress* progress, MazeRun* run, int* status);

// Frees the mesh, the points and the finished maze.
void FreeMaze(MazeRun* run);

// The command line that makes the drawing again: -d with the seed, then the
// options that shape the drawing, in command-line order; for a book of
// count mazes, with --count after the seed.
std::string Recipe(const CommandLine& line, uint32_t seed, int count = 1);

// The line --stats prints for maze number (from 1) made with seed, in form
// (not kNone), with its newline.
std::string StatsLine(StatsForm form, int number, uint32_t seed, const MazeStats& stats);

// The caption of maze number (from 1) made with seed.
std::string Caption(int number, uint32_t seed);

// Builds the drawing of the finished maze, with caption under it unless
// empty, and lays it out. Returns 0, or 1 after "Out of memory".
int MakePages(const CommandLine& line, const MazeRun& run, uint32_t seed,
              const std::string& caption, Pages* pages);
