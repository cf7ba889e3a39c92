// The mesh store's triangle records and the arena they come from. While
// points are being inserted the triangles live here rather than in the
// triangle store: the insertion makes and discards dozens of triangles per
// point, and the store's records (four allocations each, linked into the
// vertex lists) would cost more than everything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "core/records.h"
#include "triangulation/big_block.h"

enum MeshState : uint8_t { kUnused, kLiving, kRemoved };

// Two cache lines. Two of the store's fields the mesh has no use for carry
// the mesh's own: t.flags the search round that last reached the triangle
// (MeshVisit), t.right the next free triangle while it is free. A
// triangle's place in the tree's order is its run and its creation number
// (tree_order.h).
struct alignas(64) MeshTriangle {
  Triangle t;     // first, so that a Triangle* of the mesh leads here
  int8_t orient;  // exact orientation of (v0, v1, v2): -1, 0 or 1
  int8_t sigma;   // +1 or -1: the orientation the disc gives (v0, v1, v2)
  MeshState state;
  bool fresh;         // made during the insertion under way
  int32_t irregular;  // slot in the irregular index, -1 when regular
  uint64_t seq;       // creation number
  uint32_t run;       // its run of equal keys (tree_order.h)
};
static_assert(sizeof(MeshTriangle) <= 128, "a mesh triangle spans two cache lines");

// The mesh record of a triangle of the mesh.
inline MeshTriangle* MeshOf(Triangle* t) { return reinterpret_cast<MeshTriangle*>(t); }
inline const MeshTriangle* MeshOf(const Triangle* t) {
  return reinterpret_cast<const MeshTriangle*>(t);
}

inline uint32_t& MeshVisit(Triangle* t) { return t->flags; }

// Blocks of triangles, freed with the arena, and the free list of those
// handed back. The first chunk is as large as the mesh is expected to need
// (a small mesh touches little fresh memory), the others a huge page each,
// the size of the store's record blocks, which the chunks serve once the
// mesh is handed over (BlockReuse, big_block.h).
struct MeshArena {
  static constexpr size_t kChunk = kBigBlockUnit / sizeof(MeshTriangle);

  struct Chunk {
    MeshTriangle* triangles;
    size_t capacity;
  };
  std::vector<Chunk> chunks;
  size_t chunk_used = 0;      // triangles handed out from the last chunk
  size_t chunk_capacity = 0;  // the last chunk's
  size_t first_chunk = kChunk;
  MeshTriangle* free_triangles = nullptr;

  MeshArena() = default;
  MeshArena(const MeshArena&) = delete;
  MeshArena& operator=(const MeshArena&) = delete;
  ~MeshArena();
};

// Sizes the first chunk for about `expected` triangles at once.
void SizeArena(MeshArena* arena, size_t expected);

// NewTriangle when the last chunk is full: a triangle of a new one.
MeshTriangle* NewTriangleInNewChunk(MeshArena* arena);

// A triangle record to fill in. Throws bad_alloc when memory is exhausted.
// (Here, to be inlined: the insertion makes several per point.)
inline MeshTriangle* NewTriangle(MeshArena* arena) {
  if (arena->free_triangles != nullptr) {
    MeshTriangle* tri = arena->free_triangles;
    arena->free_triangles = MeshOf(tri->t.right);
    return tri;
  }
  if (arena->chunk_used == arena->chunk_capacity) return NewTriangleInNewChunk(arena);
  return new (arena->chunks.back().triangles + arena->chunk_used++) MeshTriangle;
}

// Hands tri back for a later NewTriangle.
inline void Discard(MeshArena* arena, MeshTriangle* tri) {
  tri->state = kUnused;
  tri->t.right = arena->free_triangles != nullptr ? &arena->free_triangles->t : nullptr;
  arena->free_triangles = tri;
}

// Frees every triangle; the arena becomes empty.
void FreeArena(MeshArena* arena);
