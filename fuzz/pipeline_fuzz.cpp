// Fuzzes the whole batch pipeline on arbitrary point files: LoadGrid ->
// Triangulate -> CreateMaze -> WriteMaze into memory, then checks what every
// stage promises. The first four bytes move the sides of the rectangle
// (8 units per step, signed, around the default one), the next two seed the
// random source and, from their low bits, choose the carving; the rest is
// the point file.
//
// Checked on every mesh: triangles use only input points, no edge is shorter
// than sqrt(10), the vertex lists and the tree agree with the triangles, the
// page's indices are in range and every closed edge is drawn once. Checked
// when no edge is claimed by more than two triangles (a sound mesh): the
// passages form a spanning tree, opened on both sides, the walls cover
// exactly the closed edges, and FLAG_MARK is the route between the two ends.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/point_list.h"
#include "core/random.h"
#include "fuzz/fuzz_support.h"
#include "maze/maze.h"
#include "points/point_file.h"
#include "testing/maze_page.h"
#include "triangulation/triangle_tree.h"
#include "triangulation/triangulate.h"

namespace {

// The triangulation is quadratic in the number of points; this keeps one
// run in the milliseconds.
constexpr size_t kMaxPoints = 200;
constexpr size_t kHeaderBytes = 6;

[[noreturn]] void Fail(const char* what) { FuzzFail("pipeline_fuzz", what); }

void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

size_t CountRefs(const Point* p, const Triangle* t) {
  size_t n = 0;
  for (const TriangleRef* r = p->triangles; r != nullptr; r = r->next) n += r->triangle == t;
  return n;
}

bool HasVertex(const Triangle* t, const Point* p) {
  return t->vertex[0] == p || t->vertex[1] == p || t->vertex[2] == p;
}

// The triangles other than t that have both ends of t's edge k.
std::vector<Triangle*> EdgeSharers(const Triangle* t, int k) {
  const Point* a = t->vertex[EdgeTable.first[k]];
  const Point* b = t->vertex[EdgeTable.second[k]];
  std::vector<Triangle*> sharers;
  for (const TriangleRef* r = a->triangles; r != nullptr; r = r->next)
    if (r->triangle != t && HasVertex(r->triangle, b)) sharers.push_back(r->triangle);
  return sharers;
}

void CheckMesh(Point* points, const std::vector<Triangle*>& cells) {
  std::unordered_set<const Point*> inputs;
  size_t refs = 0;
  for (const Point* p = points; p != nullptr; p = p->next) {
    inputs.insert(p);
    for (const TriangleRef* r = p->triangles; r != nullptr; r = r->next) ++refs;
  }
  Check(refs == 3 * cells.size(), "vertex lists and triangles disagree");
  std::unordered_set<const Triangle*> live(cells.begin(), cells.end());
  for (const Point* p = points; p != nullptr; p = p->next)
    for (const TriangleRef* r = p->triangles; r != nullptr; r = r->next)
      Check(live.count(r->triangle) == 1, "vertex list names a triangle not in the tree");
  double last_key = -INFINITY;
  for (const Triangle* t : cells) {
    for (int i = 0; i < 3; ++i) {
      Check(inputs.count(t->vertex[i]) == 1, "triangle uses a point that is not an input");
      Check(CountRefs(t->vertex[i], t) == 1, "triangle not listed once by its vertex");
      const Point* a = t->vertex[i];
      const Point* b = t->vertex[(i + 1) % 3];
      double dx = a->x - b->x, dy = a->y - b->y;
      Check(!(dx * dx + dy * dy < kMinEdge2), "edge shorter than sqrt(10)");
    }
    Check(t->key == t->vertex[2]->x + t->vertex[1]->x + t->vertex[0]->x, "wrong key");
    Check(!(t->key < last_key), "in-order keys decrease");
    last_key = t->key;
  }
}

bool IsSound(const std::vector<Triangle*>& cells) {
  for (const Triangle* t : cells)
    for (int k = 0; k < 3; ++k) {
      std::vector<Triangle*> s = EdgeSharers(t, k);
      if (s.size() > 1) return false;
      if (t->neighbor[k] != (s.empty() ? nullptr : s[0])) return false;
    }
  return true;
}

int ReverseEdge(const Triangle* n, const Triangle* t) {
  for (int m = 0; m < 3; ++m)
    if (n->neighbor[m] == t) return m;
  return -1;
}

// Cells reachable from cells[0] through links that satisfy use(t, k),
// followed in both directions.
template <typename Use>
size_t Reachable(const std::vector<Triangle*>& cells,
                 const std::unordered_map<const Triangle*, size_t>& index, Use use) {
  std::vector<std::vector<size_t>> adjacent(cells.size());
  for (size_t i = 0; i < cells.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (cells[i]->neighbor[k] != nullptr && use(cells[i], k)) {
        size_t j = index.at(cells[i]->neighbor[k]);
        adjacent[i].push_back(j);
        adjacent[j].push_back(i);
      }
  std::vector<char> seen(cells.size(), 0);
  std::vector<size_t> stack{0};
  seen[0] = 1;
  size_t count = 1;
  while (!stack.empty()) {
    size_t i = stack.back();
    stack.pop_back();
    for (size_t j : adjacent[i])
      if (!seen[j]) {
        seen[j] = 1;
        ++count;
        stack.push_back(j);
      }
  }
  return count;
}

void CheckMaze(const std::vector<Triangle*>& cells) {
  std::unordered_map<const Triangle*, size_t> index;
  for (size_t i = 0; i < cells.size(); ++i) index[cells[i]] = i;
  std::vector<const Triangle*> ends;
  for (const Triangle* t : cells) {
    if (t->flags & FLAG_END) ends.push_back(t);
    for (int k = 0; k < 3; ++k) {
      if (t->neighbor[k] != nullptr)
        Check(index.count(t->neighbor[k]) == 1, "neighbour is not a cell");
      if (t->flags & kOpenFlag[k]) {
        Check(t->neighbor[k] != nullptr, "passage out of the maze");
        Check(!(t->flags & kWallFlag[k]), "wall across a passage");
      } else if (t->neighbor[k] == nullptr) {
        Check(t->flags & kWallFlag[k], "boundary edge without a wall");
      }
    }
  }
  Check(ends.size() == 1 || ends.size() == 2, "not one or two end cells");
  size_t goals = 0;
  for (const Triangle* t : cells) goals += (t->flags & FLAG_GOAL) != 0;
  Check(goals == 1, "not one goal cell");
  for (const Triangle* t : cells)
    if (t->flags & FLAG_GOAL) Check(t->flags & FLAG_END, "the goal is not an end cell");
  Check(Reachable(cells, index,
                  [](const Triangle* t, int k) { return (t->flags & kOpenFlag[k]) != 0; }) ==
            cells.size(),
        "some cell cannot be reached through passages");
  if (!IsSound(cells)) return;

  size_t open_sides = 0;
  for (const Triangle* t : cells)
    for (int k = 0; k < 3; ++k) {
      const Triangle* n = t->neighbor[k];
      if (n == nullptr) continue;
      int m = ReverseEdge(n, t);
      Check(m >= 0, "neighbour links not symmetric in a sound mesh");
      bool open = t->flags & kOpenFlag[k];
      Check(open == ((n->flags & kOpenFlag[m]) != 0), "passage open on one side only");
      open_sides += open;
      if (!open)
        Check(((t->flags & kWallFlag[k]) != 0) + ((n->flags & kWallFlag[m]) != 0) == 1,
              "closed edge not drawn by exactly one side");
    }
  Check(open_sides == 2 * (cells.size() - 1), "passages are not a spanning tree");

  // FLAG_MARK: a simple chain of passages from one end to the other.
  std::vector<const Triangle*> marked;
  for (const Triangle* t : cells)
    if (t->flags & FLAG_MARK) marked.push_back(t);
  for (const Triangle* e : ends) Check(e->flags & FLAG_MARK, "end cell not on the route");
  for (const Triangle* t : marked) {
    int degree = 0;
    for (int k = 0; k < 3; ++k)
      degree += (t->flags & kOpenFlag[k]) && (t->neighbor[k]->flags & FLAG_MARK);
    bool is_end = t->flags & FLAG_END;
    int want = ends.size() == 1 ? 0 : is_end ? 1 : 2;
    Check(degree == want, "route is not a simple chain");
  }
  // Cells of degree 2 between two ends of degree 1 form one path, plus
  // possibly cycles, and a spanning tree has none.
}

// Splits the page into lines and checks it against the mesh.
void CheckPage(const std::string& page, Point* points, const std::vector<Triangle*>& cells,
               bool with_solution) {
  static const char kHeader[] =
      "%!PS-Adobe-2.0\n% Header / functions\n1 setlinecap 1 setlinejoin 1 setlinewidth\n"
      "/i\n{\n\tdup x exch get\n\texch y exch get\n} def\n"
      "/e\n{\n\tnewpath\n\ti moveto\n\ti lineto\n\tstroke\n} def\n"
      "/t\n{\n\tnewpath\n\ti moveto\n\ti lineto\n\ti lineto\n\tclosepath fill\n} def\n";
  Check(page.compare(0, sizeof kHeader - 1, kHeader) == 0, "page header");
  size_t used = 0;
  for (const Point* p = points; p != nullptr; p = p->next) used += p->triangles != nullptr;

  std::vector<std::string> lines;
  size_t start = sizeof kHeader - 1;
  while (start < page.size()) {
    size_t end = page.find('\n', start);
    Check(end != std::string::npos, "page does not end with a newline");
    lines.push_back(page.substr(start, end - start));
    start = end + 1;
  }
  size_t i = 0;
  auto expect = [&](const char* line) {
    Check(i < lines.size() && lines[i++] == line, "page layout");
  };
  auto numbers = [&](size_t count) {
    for (size_t k = 0; k < count; ++k, ++i) {
      Check(i < lines.size(), "page cut short");
      char* end = nullptr;
      double v = std::strtod(lines[i].c_str(), &end);
      Check(end != lines[i].c_str() && *end == '\0' && std::isfinite(v), "vertex is not a number");
    }
  };
  // Reads "<a> <b> [<c>] op" lines until the next blank line.
  auto indexed = [&](int arity, const char* op, std::vector<std::vector<int>>* out) {
    while (i < lines.size() && !lines[i].empty() && lines[i] != "showpage") {
      std::vector<int> v(static_cast<size_t>(arity));
      char tail[8] = "";
      int got = arity == 3
                    ? std::sscanf(lines[i].c_str(), "%d %d %d %7s", &v[0], &v[1], &v[2], tail)
                    : std::sscanf(lines[i].c_str(), "%d %d %7s", &v[0], &v[1], tail);
      Check(got == arity + 1 && std::strcmp(tail, op) == 0, "drawing line not understood");
      for (int x : v) Check(x >= 0 && static_cast<size_t>(x) < used, "vertex index out of range");
      out->push_back(v);
      ++i;
    }
  };
  // Far from the origin the vertices are written relative to the drawing's
  // corner, which one translate puts back.
  if (i < lines.size() && lines[i].size() > 10 &&
      lines[i].compare(lines[i].size() - 10, 10, " translate") == 0) {
    double tx, ty;
    char tail[16] = "";
    Check(std::sscanf(lines[i].c_str(), "%lf %lf %15s", &tx, &ty, tail) == 3 && std::isfinite(tx) &&
              std::isfinite(ty) && std::strcmp(tail, "translate") == 0,
          "translate line not understood");
    ++i;
  }
  expect("");
  expect("% Vertices");
  expect("/x [");
  numbers(used);
  expect("] def");
  expect("/y [");
  numbers(used);
  expect("] def");
  std::vector<std::vector<int>> fills, walls, ends;
  size_t want_fills = 0, want_ends = 0;
  for (const Triangle* t : cells) {
    want_fills += (t->flags & FLAG_MARK) && !(t->flags & FLAG_END);
    want_ends += (t->flags & FLAG_END) != 0;
  }
  if (with_solution) {
    expect("");
    expect("% Solution");
    expect("0.65 0.85 1 setrgbcolor");
    indexed(3, "t", &fills);
    Check(fills.size() == want_fills, "solution cells");
  }
  expect("");
  expect("% Maze");
  expect("0 setgray");
  indexed(2, "e", &walls);
  expect("");
  expect("% Goal");
  expect("1 0 0 setrgbcolor");
  indexed(3, "t", &ends);
  Check(ends.size() == want_ends, "end cells");
  expect("showpage");
  Check(i == lines.size(), "text after showpage");

  // Every closed edge once: as vertex pairs, the walls drawn are exactly the
  // closed edges, with no repeat.
  // (Where three triangles claim one edge, the maze may draw it twice.)
  if (!IsSound(cells)) return;
  std::set<std::pair<int, int>> drawn, closed;
  for (const auto& w : walls)
    Check(drawn.insert(std::minmax(w[0], w[1])).second, "wall drawn twice");
  for (const Triangle* t : cells)
    for (int k = 0; k < 3; ++k)
      if (!(t->flags & kOpenFlag[k]))
        closed.insert(std::minmax(t->vertex[EdgeTable.first[k]]->index,
                                  t->vertex[EdgeTable.second[k]]->index));
  Check(drawn == closed, "walls drawn are not the closed edges");
}

std::string Write(const FinishedMaze& maze, Point* points, bool with_solution) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  Check(stream != nullptr, "open_memstream");
  Check(WriteMaze(maze, points, stream, with_solution) == 0, "WriteMaze failed on memory");
  std::fclose(stream);
  std::string page(buffer, size);
  std::free(buffer);
  return page;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KeepReportStream();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  Bounds bounds = BoundsFromBytes(data);
  Random random;
  SeedRandom(&random, static_cast<uint32_t>(data[4] | data[5] << 8));

  const std::string path = std::string(ScratchDir()) + "/points.txt";
  WriteBytes(path, data + kHeaderBytes, size - kHeaderBytes);
  Point* points = nullptr;
  Check(LoadGrid(&points, &bounds, path.c_str()) == 0, "LoadGrid failed on a readable file");
  size_t count = 0;
  for (const Point* p = points; p != nullptr; p = p->next) ++count;
  if (count > kMaxPoints) {
    FreePoints(&points);
    return 0;
  }

  TriangleTree tree = nullptr;
  Check(Triangulate(&tree, points, bounds) == 0, "Triangulate failed with memory to spare");
  std::vector<Triangle*> cells = TrianglesInOrder(tree);
  CheckMesh(points, cells);

  // Every carve style and place, from their tables (maze/maze.h).
  MazeStyle style;
  style.carve = kCarveStyles[(data[4] ^ data[5]) % std::size(kCarveStyles)].value;
  // Half the inputs place the ends elsewhere than bottom and top.
  bool placed = (data[4] & 0x80) != 0;
  if (placed) {
    style.start = Place{kPlaces[((data[5] >> 2) & 7) % std::size(kPlaces)].value};
    style.goal = Place{kPlaces[((data[5] >> 5) & 7) % std::size(kPlaces)].value};
    if (data[4] & 0x40) style.goal = Place{PlaceKind::kPoint, bounds.minx + data[4], bounds.maxy};
    style.rectangle = bounds;
  }
  FinishedMaze maze;
  int made = CreateMaze(tree, &random, style, &maze);
  if (made == kSameEnds) {
    Check(placed && !(style.start.kind == PlaceKind::kBottom && style.goal.kind == PlaceKind::kTop),
          "the default places refused as one cell");
  } else if (made == 0) {
    Check(cells.size() >= 3, "maze of fewer than 3 cells");
    CheckMaze(cells);
    Check(maze.cells == cells, "the record's cells are not the in-order");
    size_t marked = 0;
    for (const Triangle* t : cells) marked += (t->flags & FLAG_MARK) != 0;
    Check(marked == maze.solution.size(), "the record's solution is not the marked cells");
    std::string with = Write(maze, points, true);
    CheckPage(with, points, cells, true);
    std::string without = Write(maze, points, false);
    CheckPage(without, points, cells, false);
  } else if (cells.size() >= 3) {
    // Carving fails only when some cell has no neighbour at all or the
    // cells fall into separate groups.
    std::unordered_map<const Triangle*, size_t> index;
    for (size_t i = 0; i < cells.size(); ++i) index[cells[i]] = i;
    bool detached = false;
    for (const Triangle* t : cells)
      detached |=
          t->neighbor[0] == nullptr && t->neighbor[1] == nullptr && t->neighbor[2] == nullptr;
    Check(detached ||
              Reachable(cells, index, [](const Triangle*, int) { return true; }) < cells.size(),
          "CreateMaze failed on a connected mesh");
  }

  FreeTriangles(&tree);
  for (const Point* p = points; p != nullptr; p = p->next)
    Check(p->triangles == nullptr, "triangle references left after FreeTriangles");
  FreePoints(&points);
  return 0;
}
