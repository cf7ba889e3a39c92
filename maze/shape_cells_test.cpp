// The cells of a shaped maze on a real mesh: which triangles stay, which
// piece is kept, and the tree as it was when memory runs out.
#include "maze/shape_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/point_list.h"
#include "points/grids.h"
#include "testing/fault_injection.h"
#include "triangulation/triangle_tree.h"
#include "triangulation/triangulate.h"

namespace {

struct Square {
  double x0, y0, x1, y1;
  bool Holds(const Triangle* t) const {
    double cx = (t->vertex[0]->x + t->vertex[1]->x + t->vertex[2]->x) / 3.0;
    double cy = (t->vertex[0]->y + t->vertex[1]->y + t->vertex[2]->y) / 3.0;
    return cx > x0 && cx < x1 && cy > y0 && cy < y1;
  }
  std::vector<OutlinePoint> Ring() const { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
};

struct Mesh {
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds = kDefaultBounds;
  ~Mesh() {
    FreeTriangles(&tree);
    FreePoints(&points);
  }
};

// A 20 x 20 grid over the default rectangle: cells about 25 x 34 units.
void Build(Mesh* m) {
  ASSERT_EQ(UniformGrid(&m->points, &m->bounds, 20, 20), 0);
  ASSERT_EQ(Triangulate(&m->tree, m->points, m->bounds), 0);
}

// What a triangle carries that KeepShapeCells borrows.
struct Fields {
  Triangle* t;
  int32_t serial;
  uint32_t flags;
  bool operator==(const Fields& o) const {
    return t == o.t && serial == o.serial && flags == o.flags;
  }
};

std::vector<Fields> FieldsOf(TriangleTree tree) {
  std::vector<Fields> fields;
  for (Triangle* t : TrianglesInOrder(tree)) fields.push_back({t, t->serial, t->flags});
  return fields;
}

}  // namespace

TEST(ShapeCells, KeepTheLargestPieceInsideTheOutline) {
  // Squares far enough apart (more than a cell) to share no edge; the rings
  // after the first are further pieces, or a hole when inside the first.
  const Square big = {100, 100, 300, 400}, small = {400, 500, 500, 650},
               tiny = {420, 120, 500, 220}, hole = {160, 200, 240, 300}, all = {0, 0, 1000, 1000};
  struct {
    const char* name;
    std::vector<Square> rings;
    Square kept;                   // the piece that stays
    std::vector<Square> out;       // the pieces left out
    Square except = {0, 0, 0, 0};  // a hole in the piece kept
  } cases[] = {
      {"the whole rectangle", {all}, all, {}},
      {"one square", {big}, big, {}},
      {"the larger of two", {small, big}, big, {small}},
      {"the largest of three", {tiny, big, small}, big, {small, tiny}},
      {"a square with a hole", {big, hole}, big, {}, hole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    ASSERT_NO_FATAL_FAILURE(Build(&m));
    std::vector<Fields> before = FieldsOf(m.tree);
    Outline outline;
    for (const Square& s : c.rings) outline.rings.push_back(s.Ring());
    OutlineIndex index;
    IndexOutline(outline, &index);
    std::vector<Fields> want;
    size_t want_out = 0;
    for (const Fields& f : before) {
      bool inside_kept = c.kept.Holds(f.t) && !c.except.Holds(f.t);
      if (inside_kept) want.push_back(f);
      for (const Square& s : c.out) want_out += s.Holds(f.t);
    }
    ASSERT_FALSE(want.empty());
    size_t left_out = 99, pieces = 99;
    ASSERT_EQ(KeepShapeCells(&m.tree, index, &left_out, &pieces), 0);
    EXPECT_EQ(FieldsOf(m.tree), want) << "the cells kept, in in-order, their fields as they were";
    EXPECT_EQ(left_out, want_out);
    EXPECT_EQ(pieces, c.out.size());
  }
}

TEST(ShapeCells, RunOutOfMemoryLeavingTheTreeAsItWas) {
  Mesh m;
  ASSERT_NO_FATAL_FAILURE(Build(&m));
  Outline outline;
  outline.rings = {Square{100, 100, 300, 400}.Ring(), Square{400, 500, 500, 650}.Ring()};
  OutlineIndex index;
  IndexOutline(outline, &index);
  std::vector<Fields> before = FieldsOf(m.tree);
  size_t left_out, pieces;
  long failures = FailEachAllocationInTurn(
      [&] { return KeepShapeCells(&m.tree, index, &left_out, &pieces); },
      [&](long n) { ASSERT_EQ(FieldsOf(m.tree), before) << "allocation " << n; });
  EXPECT_GT(failures, 2);
  EXPECT_LT(CountTriangles(m.tree), before.size());
  EXPECT_EQ(pieces, 1u);
}
