#include "maze/maze.h"

#include <cstdio>
#include <new>
#include <vector>

#include "maze/carve.h"

namespace {

void LinkNeighbors(Triangle** array, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    Triangle* t = array[i];
    t->flags = 0;
    for (int k = 0; k < 3; ++k) {
      const Point* a = t->vertex[EdgeTable.first[k]];
      const Point* b = t->vertex[EdgeTable.second[k]];
      t->neighbor[k] = nullptr;
      // In a sound mesh at most one triangle matches; otherwise the last
      // one scanned wins.
      for (const TriangleRef* ra = a->triangles; ra != nullptr; ra = ra->next) {
        if (ra->triangle == t) continue;
        for (const TriangleRef* rb = b->triangles; rb != nullptr; rb = rb->next)
          if (rb->triangle == ra->triangle) t->neighbor[k] = ra->triangle;
      }
    }
  }
}

bool IsThin(const Triangle* t) {
  double minx = t->vertex[0]->x, maxx = minx;
  double miny = t->vertex[0]->y, maxy = miny;
  for (int i = 1; i < 3; ++i) {
    const Point* v = t->vertex[i];
    if (v->x < minx) minx = v->x;
    if (v->x > maxx) maxx = v->x;
    if (v->y < miny) miny = v->y;
    if (v->y > maxy) maxy = v->y;
  }
  return !(maxx - minx >= kThinCell && maxy - miny >= kThinCell);
}

// Three times the centroid's height.
double SumY(const Triangle* t) { return t->vertex[2]->y + t->vertex[1]->y + t->vertex[0]->y; }

void ChooseEnds(Triangle** array, size_t n, Triangle** start, Triangle** goal) {
  *start = *goal = array[0];
  double low = SumY(array[0]);
  double high = low;
  for (size_t i = 1; i < n; ++i) {
    Triangle* t = array[i];
    if (IsThin(t)) continue;
    double sy = SumY(t);
    if (sy < low || (sy == low && t->vertex[0]->x < (*start)->vertex[0]->x)) {
      *start = t;
      low = sy;
    }
    if (sy > high || (sy == high && t->vertex[0]->x > (*goal)->vertex[0]->x)) {
      *goal = t;
      high = sy;
    }
  }
}

void MarkSolution(Triangle* start, Triangle* goal) {
  start->flags |= FLAG_MARK;
  if (start == goal) return;
  for (int k = 0; k < 3; ++k)
    if ((start->flags & kOpenFlag[k]) && MarkPath(start->neighbor[k], goal)) return;
  start->flags &= ~FLAG_MARK;
  std::fputs("No path from start to end\n", stderr);
}

}  // namespace

bool MarkPath(Triangle* t, const Triangle* target) {
  // Depth-first search with an explicit stack of (cell, next edge to try).
  // Marks stay on the cells of the current search path only, so when the
  // target is reached they are exactly the path.
  struct Frame {
    Triangle* t;
    int k;
  };
  if (t == nullptr || (t->flags & FLAG_MARK)) return false;
  t->flags |= FLAG_MARK;
  if (t == target) return true;
  std::vector<Frame> stack;
  stack.push_back({t, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.k == 3) {
      top.t->flags &= ~FLAG_MARK;
      stack.pop_back();
      continue;
    }
    int k = top.k++;
    if (!(top.t->flags & kOpenFlag[k])) continue;
    Triangle* next = top.t->neighbor[k];
    if (next == nullptr || (next->flags & FLAG_MARK)) continue;
    next->flags |= FLAG_MARK;
    if (next == target) return true;
    stack.push_back({next, 0});
  }
  return false;
}

void AssignWalls(Triangle** array, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    Triangle* t = array[i];
    for (int k = 0; k < 3; ++k) {
      if (t->flags & kOpenFlag[k]) continue;
      t->flags |= kWallFlag[k];
      Triangle* nb = t->neighbor[k];
      if (nb == nullptr) continue;
      for (int m = 0; m < 3; ++m)
        if (nb->neighbor[m] == t) nb->flags &= ~kWallFlag[m];
    }
  }
}

namespace {

int BuildMaze(TriangleTree tree) {
  size_t n = CountTriangles(tree);
  if (n < 3) {
    std::fprintf(stderr, "nodes = %zu, need at least 3\n", n);
    return 1;
  }
  Triangle** array = new (std::nothrow) Triangle*[n];
  if (array == nullptr) return 1;
  size_t count = 0;
  FlattenTriangles(tree, array, &count);

  LinkNeighbors(array, n);
  Triangle* start;
  Triangle* goal;
  ChooseEnds(array, n, &start, &goal);
  start->flags |= FLAG_END;
  goal->flags |= FLAG_END;

  if (CarvePassages(array, n) != 0) {
    delete[] array;
    return 1;
  }
  for (size_t i = 0; i < n; ++i) array[i]->flags &= ~FLAG_MARK;
  try {
    MarkSolution(start, goal);
  } catch (const std::bad_alloc&) {
    delete[] array;
    return 1;
  }
  AssignWalls(array, n);
  delete[] array;
  return 0;
}

}  // namespace

int CreateMaze(TriangleTree tree) {
  try {
    return BuildMaze(tree);
  } catch (const std::bad_alloc&) {  // a walk's stack could not grow
    return 1;
  }
}
