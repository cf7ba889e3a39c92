// Outlines: the area a shaped maze fills. An outline is a set of closed
// rings of vertices, read by the even-odd rule (a point is inside when a ray
// from it crosses the rings an odd number of times), so a ring inside
// another is a hole and a ring inside a hole is an island again. The
// built-in shapes are exact polygons computed with the program's own
// correctly rounded sine and cosine, so a shape's vertices, and with them
// the maze, are the same on every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

struct OutlinePoint {
  double x, y;
};

// Rings are closed: the last vertex joins the first, which is not repeated.
struct Outline {
  std::vector<std::vector<OutlinePoint>> rings;
  bool keep_aspect = true;  // false: fitted to the rectangle in both directions (the ellipse)
  // Traced from pixels (an image or a drawing): its edges step along the
  // pixels' boundary, which the even fill smooths before it samples them.
  bool traced = false;
  // Of a traced outline: the pieces left out, apart from the one kept, and
  // their share of the traced inside area (0 to 1).
  size_t pieces_left_out = 0;
  double share_left_out = 0;
};

// The built-in shape called name (circle, ellipse, heart, star, hexagon,
// ring) in its own coordinates. Returns 0, or 1 for no such shape.
int BuiltInOutline(const std::string& name, Outline* out);

// The names of the built-in shapes, for messages and help: "circle, ...".
const char* BuiltInNames();

// The smallest rectangle holding every vertex. REQUIRES: some vertex.
Bounds OutlineBox(const Outline& outline);

// The smallest rectangle holding the ring's vertices. REQUIRES: a vertex.
Bounds RingBox(const std::vector<OutlinePoint>& ring);

// The length of all the rings' edges, each ring closed.
double OutlineLength(const Outline& outline);

// The outline moved and scaled so that its box is centred in rect and fills
// it in one direction (in both when !keep_aspect). An outline whose box
// already lies so is left exactly as it is.
Outline FitOutline(const Outline& outline, const Bounds& rect);

// The area inside (even-odd), for rings that do not cross one another.
double OutlineArea(const Outline& outline);

// The outline's edges sorted into horizontal bands, so that the inside
// test reads only the few edges at a point's height.
struct OutlineIndex {
  double miny = 0, band_height = 1;
  int bands = 0;
  std::vector<uint32_t> band_start;  // edges of band b: edges[band_start[b] .. band_start[b + 1])
  struct Edge {
    double x0, y0, x1, y1;
  };
  std::vector<Edge> edges;
};

// May throw bad_alloc.
void IndexOutline(const Outline& outline, OutlineIndex* out);

// Whether (x, y) is inside by the even-odd rule. A point on an edge may go
// either way, but always the same way for the same outline and point.
bool InsideOutline(const OutlineIndex& index, double x, double y);

// An outline as a run uses it: fitted into the drawing rectangle, with its
// inside test.
struct ShapeArea {
  Outline outline;
  OutlineIndex index;
};

// Whether two edges of the outline cross or touch other than where one
// ring's neighbouring edges meet; *where receives a point of the first such
// place found. Such an outline has no one inside.
bool OutlineCrosses(const Outline& outline, OutlinePoint* where);
