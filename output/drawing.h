// The drawing of a page, built once from the finished maze (maze_drawing.h)
// and handed to every writer: the numbered vertices, then the cells and
// walls by vertex index in painting order (solution shading, walls, the red
// end cells). Writers know this record and nothing about meshes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/words.h"

// Name and version that vector formats carry in their metadata.
constexpr char kCreator[] = "trimaze 1.0";

// How the two ends of the maze are shown.
enum class EndsStyle {
  kCells,     // both end cells red
  kColours,   // the start red, the goal green
  kOpenings,  // as kColours, and a gap in the outer wall at each end that reaches it
};

// The words of --ends.
inline constexpr WordRow<EndsStyle> kEndsStyles[] = {
    {"cells", EndsStyle::kCells, nullptr, "red cells", true},
    {"colours", EndsStyle::kColours, "start red, goal green", "a red start and a green goal", false},
    {"openings", EndsStyle::kOpenings, nullptr, "openings in the outer wall", false},
};

// A word beside an end cell, "Start" or "Goal".
struct EndLabel {
  std::string text;
  double x, y;  // in drawing units: the middle of the cell's side the word stands by
  int side;     // +1: the word begins right of (x, y); -1: it ends left of it
};

struct Drawing {
  std::vector<double> x, y;       // vertex k at (x[k], y[k]), in point-list order
  std::vector<int32_t> solution;  // 3 indices per shaded cell: on the route, not an end
  std::vector<int32_t> walls;     // 2 indices per wall, the edge's first then second vertex
  std::vector<int32_t> ends;      // 3 indices per red end cell (start and goal, or the start)
  std::vector<int32_t> goal;      // 3 indices per green end cell (the goal, when told apart)
  Bounds box;                     // the drawing rectangle, covering every vertex
  std::string caption;            // text under the drawing (caption.h); empty for none
  std::vector<EndLabel> labels;   // drawn only with a caption, whose font they use
};

// The walls joined into polylines: run r visits vertices[starts[r]] ..
// vertices[starts[r + 1] - 1], and every wall is on exactly one run once.
// Walls all look alike, so their order does not matter; joining them
// spares writers most repeated coordinates.
struct WallRuns {
  std::vector<int32_t> vertices;
  std::vector<size_t> starts;  // one more entry than there are runs
};

// Joins d's walls; runs start at vertices of odd degree first, in index
// order. Returns 0, or 1 when memory is exhausted.
int JoinWalls(const Drawing& d, WallRuns* out);
