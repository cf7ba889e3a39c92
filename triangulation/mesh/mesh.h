// The mesh store: its triangles (mesh_arena.h) and the bookkeeping around
// them, made and removed as the triangle store's MakeTriangle and
// RemoveTriangle would. Nothing observable is lost by keeping the triangles
// out of the store: a vertex's list only ever holds its living triangles,
// newest first, so making the final triangles in the store and ordering each
// list by creation (MeshMaterialize) gives the very lists the store would
// have.
//
// Besides the triangles, the mesh keeps:
// - the runs of equal keys (tree_order.h), standing in for the unbalanced
//   tree's order and shape;
// - per triangle: its creation number, its neighbours across its edges (in
//   neighbor[k], across the edge opposite vertex k as in EdgeTable), its
//   exact orientation and the orientation the mesh, a triangulated disc,
//   gives it;
// - the irregular index (irregular_index.h) of slivers and folded
//   triangles;
// - for every point a living triangle that uses it, and a grid of the points
//   inserted lately, where point location starts walking.
//
// Degenerate input can fold the mesh so that it stops being a simple
// triangulated disc (a flip makes an edge twice). From then on (MeshFold)
// the neighbour links and the walk are no longer trusted: every vertex keeps
// its triangles in creation order, which answers FindNeighbor exactly as the
// store's lists would, and every triangle is filed in the irregular index,
// which point location then searches alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"
#include "triangulation/insertion.h"
#include "triangulation/mesh/grid.h"
#include "triangulation/mesh/irregular_index.h"
#include "triangulation/mesh/mesh_arena.h"
#include "triangulation/mesh/mesh_counts.h"
#include "triangulation/mesh/tree_order.h"
#include "triangulation/triangle_tree.h"

// The insertion under way.
struct CurrentInsertion {
  std::vector<MeshTriangle*> fresh;  // made, in creation order
  std::vector<uint32_t> uses;        // by point: living made triangles using it
};

// Where point location starts walking. While the insertion runs, each
// point's index field holds its number here (TriangulateMesh restores the
// fields).
struct WalkHints {
  std::vector<MeshTriangle*> around;  // by point: a living triangle using it
  Grid grid;
  // By cell of grid: the number of the point inserted last there, or -1.
  std::vector<int32_t> last_in_cell;
  Point* last_point = nullptr;
  // A triangle made by the last insertion that seems to hold the next point
  // (start_for), or none.
  MeshTriangle* start = nullptr;
  const Point* start_for = nullptr;
};

// Point location's working space, kept between searches.
struct SearchSpace {
  uint32_t round = 0;  // numbers the searches, for MeshVisit
  uint32_t walk_state = 1;
  std::vector<Triangle*> found, candidates;
};

struct Mesh {
  MeshArena arena;
  uint64_t next_seq = 0;
  TreeOrder order;
  QueryRegion region;
  IrregularIndex irregular;
  CurrentInsertion current;
  WalkHints hints;
  SearchSpace search;

  // Set once the mesh is no longer a simple triangulated disc; then stars
  // holds, by point, its living triangles oldest first.
  bool folded = false;
  std::vector<std::vector<MeshTriangle*>> stars;

  MeshCounts counts;
};

// Every function below that allocates throws bad_alloc when memory is
// exhausted. The mesh is then only fit to be destroyed, which frees all it
// holds.

// Sets up the domain, slack and grids for the n points of the list (and the
// four corners), those not outlying inside domain, with outer the rectangle
// the first two triangles cover.
// REQUIRES: the points are numbered 0 .. n + 3 in their index fields.
void InitMesh(Mesh* m, const Bounds& domain, const Bounds& outer, const Point* points, size_t n);

// MakeTriangle for the mesh: validates (v0, v1, v2) and computes the circle
// exactly as the store does; sigma is the orientation the disc gives the new
// triangle. Returns the triangle, or none when refused. long_edges tells that
// every edge is known to pass the length check (it is an edge of a triangle
// made before, or was checked by the caller), which is then skipped.
Triangle* MeshMake(Mesh* m, Point* v0, Point* v1, Point* v2, int sigma, bool long_edges = false);

// RemoveTriangle for the mesh.
void MeshRemove(Mesh* m, Triangle* t);

// Ends the insertion of p: files what it made and frees what it discarded.
void MeshCommit(Mesh* m, const Point* p);

// Asks the memory for what locating the points after p will read first, a
// few points ahead in stages: each stage reads what the one before asked for.
void MeshPrefetch(const Mesh* m, const Point* p);

// Enters the folded mode described above.
void MeshFold(Mesh* m);

// Removes the triangles that touch the four corners, corner by corner in
// the order given, each time the corner's newest triangle, as the store
// would remove the head of its list.
void MeshRemoveCorners(Mesh* m, Point* const order[4]);

// Frees everything but the triangles and their order.
void FreeMeshBookkeeping(Mesh* m);

// Frees everything.
void FreeMesh(Mesh* m);

// Sets the neighbours of the triangles made by one step (a split or a flip)
// that replace the old ones: with each other, and with the old ones' outer
// neighbours (folding the mesh when they do not fit a simple disc).
// REQUIRES: the old triangles are still living.
void MeshReconnect(Mesh* m, Triangle* const* old, int old_count, Triangle* const* made,
                   int made_count);

// MeshReconnect for the split of t = (v0, v1, v2) at p into made[k], t with
// p in place of vertex k.
void MeshSplitLinks(Mesh* m, Triangle* t, Triangle* const made[3]);

// MeshReconnect for a flip of t = (p, a, b) and n = (a, b, d) into
// t0 = (p, d, a) and t1 = (p, d, b).
void MeshFlipLinks(Mesh* m, Triangle* t, Triangle* n, const Point* a, const Point* b, Triangle* t0,
                   Triangle* t1);

// The small steps below run for every triangle made; they are here to be
// inlined.

inline bool HasVertex(const Triangle* t, const Point* v) {
  return t->vertex[0] == v || t->vertex[1] == v || t->vertex[2] == v;
}

// True when the disc's orientations of t and n, which share the edge (x, y),
// are those of two triangles on opposite sides of it.
inline bool Coherent(const Triangle* t, const Triangle* n, const Point* x, const Point* y) {
  return MeshOf(t)->sigma * Direction(t, x, y) == -MeshOf(n)->sigma * Direction(n, x, y);
}

// The living triangles made during the insertion under way that use d
// (every such triangle uses the point being inserted).
inline uint32_t FreshUses(const Mesh* m, const Point* d) {
  return m->current.uses[static_cast<size_t>(d->index)];
}

// MeshNeighbor once the mesh is folded, for the edge opposite vertex k.
Triangle* FoldedNeighbor(const Mesh* m, const Triangle* t, int k, Point** far);

// FindNeighbor for the mesh: from the neighbour links while the mesh is a
// simple disc (they name the only triangle across each edge), from the stars
// once it is folded.
inline Triangle* MeshNeighbor(const Mesh* m, const Triangle* t, const Point* apex, Point** far) {
  // The edge FindNeighbor takes: opposite v0, v1, or else v2.
  int k = apex == t->vertex[0] ? 0 : (apex == t->vertex[1] ? 1 : 2);
  if (m->folded) return FoldedNeighbor(m, t, k, far);
  Triangle* n = t->neighbor[k];
  *far = nullptr;
  if (n != nullptr) {
    // n's vertex off the shared edge faces t across it.
    int back = n->neighbor[0] == t ? 0 : (n->neighbor[1] == t ? 1 : 2);
    *far = n->vertex[back];
  }
  return n;
}
