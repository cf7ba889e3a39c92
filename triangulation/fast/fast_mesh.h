// The mesh of the fast triangulation. While points are being inserted, its
// triangles live in an arena of its own rather than in the triangle store:
// the insertion makes and discards dozens of triangles per point, and the
// store's records (four allocations each, linked into the vertex lists) would
// cost more than everything else. Nothing observable is lost: a vertex's list
// only ever holds its living triangles, newest first, so making the final
// triangles in the store and ordering each list by creation
// (MeshMaterialize) gives the very lists the store would have.
//
// Besides the triangles, the mesh keeps:
// - the order index (order_index.h), standing in for the unbalanced tree.
//   The triangles made while a point is inserted wait in a small sorted
//   list of their own (delta) until the insertion ends, since most of them
//   are discarded again before;
// - per triangle: its creation number, its neighbours across its edges (in
//   neighbor[k], across the edge opposite vertex k as in EdgeTable), its
//   exact orientation and the orientation the mesh, a triangulated disc,
//   gives it;
// - the irregular index: every triangle whose InsideTriangle region may
//   reach beyond a hair around it (slivers, where rounding decides), or that
//   lies folded over its neighbours, filed by a region that holds all that;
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
#include "triangulation/fast/order_index.h"
#include "triangulation/triangle_tree.h"

enum MeshState : uint8_t { kUnused, kLiving, kRemoved };

// Two cache lines. Two of the store's fields the mesh has no use for carry
// the mesh's own: t.flags the search round that last reached the triangle
// (MeshVisit), t.right the next free triangle while it is free. A
// triangle's priority (see order_index.h) lives in the delta while the
// insertion that made it runs, in the order index afterwards.
struct alignas(64) MeshTriangle {
  Triangle t;     // first, so that a Triangle* of the mesh leads here
  int8_t orient;  // exact orientation of (v0, v1, v2): -1, 0 or 1
  int8_t sigma;   // +1 or -1: the orientation the disc gives (v0, v1, v2)
  MeshState state;
  bool fresh;         // made during the insertion under way
  int32_t irregular;  // slot in the irregular table, -1 when regular
  uint64_t seq;       // creation number
  OrderNode* leaf;    // where the order index holds it, once filed there
};
static_assert(sizeof(MeshTriangle) <= 128, "a mesh triangle spans two cache lines");

inline MeshTriangle* M(Triangle* t) { return reinterpret_cast<MeshTriangle*>(t); }
inline const MeshTriangle* M(const Triangle* t) { return reinterpret_cast<const MeshTriangle*>(t); }

inline uint32_t& MeshVisit(Triangle* t) { return t->flags; }

// A triangle whose InsideTriangle region is not known to stay within the
// mesh's slack of it, or which is folded. Every point where InsideTriangle
// can hold, and every point within the slack of the triangle, lies in the
// box and within half_width of the line through origin along direction.
struct IrregularEntry {
  Triangle* triangle;
  double minx, miny, maxx, maxy;
  double ox, oy, dx, dy;  // origin and direction of the line
  double half_width;
  int filed;  // 0: no query point can reach it, 1: in the cells, 2: wide
  uint32_t next_free;
  uint32_t seeded;  // the search round whose lookup found it
};

struct Grid {
  double minx = 0, miny = 0, size = 1;  // cell size
  int nx = 1, ny = 1;
};

// A triangle of the delta, with its place in the order at hand.
struct DeltaEntry {
  double key;
  uint64_t seq;
  MeshTriangle* triangle;
  uint64_t prio;
};

struct Mesh {
  OrderIndex order;
  std::vector<MeshTriangle*> chunks;  // big blocks of kChunk triangles
  size_t chunk_used = 0;              // triangles handed out from the last chunk
  MeshTriangle* free_triangles = nullptr;
  uint64_t next_seq = 0;

  // The query domain: every point to insert lies in it.
  Bounds domain;
  Bounds outer;  // the rectangle of the first two triangles
  double slack;  // radius around a query point within which the mesh is searched

  std::vector<IrregularEntry> irregular;
  uint32_t free_irregular = UINT32_MAX;
  size_t irregular_live = 0;
  Grid cells;
  std::vector<std::vector<uint32_t>> cell_lists;  // irregular slots by cell
  std::vector<uint32_t> wide;                     // irregular slots with large regions

  // While the insertion runs, each point's index field holds its number
  // here (TriangulateFast restores the fields).
  std::vector<MeshTriangle*> around;  // by point: a living triangle using it
  Grid hints;
  std::vector<Point*> hint;  // the point inserted last in each cell
  Point* last_point = nullptr;

  // How many of the index's triangles have a key in each stretch of the key
  // range (stretches ascending, KeyBucket): a removal of a triangle made in
  // the insertion under way learns from it, mostly without a lookup in the
  // index, that an older triangle lies between it and its neighbours.
  std::vector<uint32_t> key_count;
  double key_min = 0, key_scale = 0;
  // And how many have each key exactly (open addressing by the key's bits;
  // a count of 0 marks a free slot). Grids and lattices have few keys.
  struct KeySlot {
    uint64_t bits;
    uint32_t count;
  };
  std::vector<KeySlot> keys;
  size_t keys_used = 0;

  // The insertion under way.
  std::vector<MeshTriangle*> fresh;  // made, in creation order
  std::vector<DeltaEntry> delta;     // made and living, in the tree's order
  uint64_t first_seq = 0;            // the first creation number it gave
  std::vector<uint32_t> uses;        // by point: living made triangles using it

  // Set once the mesh is no longer a simple triangulated disc; then stars
  // holds, by point, its living triangles oldest first.
  bool folded = false;
  std::vector<std::vector<MeshTriangle*>> stars;

  // Point location's working space, kept between searches.
  uint32_t round = 0;  // numbers the searches, for MeshTriangle::visit
  uint32_t walk_state = 1;
  std::vector<Triangle*> found, candidates;

  struct Counts {
    uint64_t located = 0, exhaustive = 0, walk_steps = 0, searched = 0, searched_around = 0;
    uint64_t made = 0, irregular_made = 0, irregular_peak = 0, wide_peak = 0;
  } counts;
};

// Sets up the domain, slack and grids for n points inside domain (and the
// four corners), with outer the rectangle the first two triangles cover.
// REQUIRES: the points are numbered 0 .. n + 3 in their index fields.
// Returns 0, or 1 when memory is exhausted.
int InitMesh(Mesh* m, const Bounds& domain, const Bounds& outer, size_t n);

// Frees the mesh's triangles and bookkeeping (not the store's records).
void FreeMesh(Mesh* m);

// MakeTriangle for the mesh: validates (v0, v1, v2) and computes the circle
// exactly as the store does; sigma is the orientation the disc gives the new
// triangle. *out receives it, or none when refused. Returns 0, or 1 when
// memory is exhausted (nothing changed then).
int MeshMake(Mesh* m, Triangle** out, Point* v0, Point* v1, Point* v2, int sigma);

// RemoveTriangle for the mesh, with the unbalanced tree's hand-over of
// priorities.
void MeshRemove(Mesh* m, Triangle* t);

// Ends the insertion under way: files what it made and frees what it
// discarded. Returns 0, or 1 when memory is exhausted; may also throw
// bad_alloc. Either way the index stays sound for MeshMaterialize.
int MeshCommit(Mesh* m, const Point* p);

// Enters the folded mode described above. May throw bad_alloc.
void MeshFold(Mesh* m);

// Removes the triangles that touch the four corners, corner by corner in
// the order given, each time the corner's newest triangle, as the store
// would remove the head of its list.
void MeshRemoveCorners(Mesh* m, Point* const order[4]);

// Makes the store's records of the living triangles that use no corner and
// hands them over in *tree as the unbalanced tree itself, with each vertex
// list of the point list in creation order, newest first. Frees the mesh
// (FreeMesh) on the way, before the records are made. Returns 0, or 1 when
// memory is exhausted (then the tree holds those made so far).
int MeshMaterialize(Mesh* m, Point* const corners[4], Point* points, TriangleTree* tree);

// Sets the neighbours of the triangles made by one step (a split or a flip)
// that replace the old ones: with each other, and with the old ones' outer
// neighbours (folding the mesh when they do not fit a simple disc).
// REQUIRES: the old triangles are still living. May throw bad_alloc.
void MeshReconnect(Mesh* m, Triangle* const* old, int old_count, Triangle* const* made,
                   int made_count);

// MeshReconnect for a flip of t = (p, a, b) and n = (a, b, d) into
// t0 = (p, d, a) and t1 = (p, d, b).
void MeshFlipLinks(Mesh* m, Triangle* t, Triangle* n, const Point* a, const Point* b, Triangle* t0,
                   Triangle* t1);

// True when p lies in the region the entry describes.
bool InIrregular(const IrregularEntry& e, const Point* p);

// The orientation the disc gives the triangle (v0, v1, v2) that replaces r
// along their common edge (x, y): orientations agree along an edge that both
// lie on the same side of.
int SigmaAlong(const Triangle* r, const Point* x, const Point* y, const Point* v0, const Point* v1,
               const Point* v2);

// True when the disc's orientations of t and n, which share the edge (x, y),
// are those of two triangles on opposite sides of it.
bool Coherent(const Triangle* t, const Triangle* n, const Point* x, const Point* y);

// True when a triangle made during the insertion under way uses d (every
// such triangle uses the point being inserted).
bool FreshEdgeTo(const Mesh* m, const Point* d);

// FindNeighbor for the mesh: from the neighbour links while the mesh is a
// simple disc (they name the only triangle across each edge), from the stars
// once it is folded.
Triangle* MeshNeighbor(const Mesh* m, const Triangle* t, const Point* apex, Point** far);

// The cell of g holding (x, y), clamped to the grid: y row, x column.
size_t GridCell(const Grid& g, double x, double y);
