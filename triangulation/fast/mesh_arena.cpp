#include "triangulation/fast/mesh_arena.h"

#include <new>

#include "triangulation/fast/big_block.h"

namespace {

// Triangles per arena allocation: about 8 MiB.
constexpr size_t kChunk = (size_t(8) << 20) / sizeof(MeshTriangle);

}  // namespace

MeshTriangle* NewTriangle(MeshArena* arena) {
  if (arena->free_triangles != nullptr) {
    MeshTriangle* tri = arena->free_triangles;
    arena->free_triangles = MeshOf(tri->t.right);
    return tri;
  }
  if (arena->chunks.empty() || arena->chunk_used == kChunk) {
    // Room for the block's address first, so that no block is lost.
    arena->chunks.reserve(arena->chunks.size() + 1);
    void* block = AllocateBigBlock(kChunk * sizeof(MeshTriangle));
    if (block == nullptr) throw std::bad_alloc();
    arena->chunks.push_back(static_cast<MeshTriangle*>(block));
    arena->chunk_used = 0;
  }
  return new (arena->chunks.back() + arena->chunk_used++) MeshTriangle;
}

void Discard(MeshArena* arena, MeshTriangle* tri) {
  tri->state = kUnused;
  tri->t.right = arena->free_triangles != nullptr ? &arena->free_triangles->t : nullptr;
  arena->free_triangles = tri;
}

void FreeArena(MeshArena* arena) {
  for (MeshTriangle* chunk : arena->chunks) FreeBigBlock(chunk);
  std::vector<MeshTriangle*>().swap(arena->chunks);
  arena->chunk_used = 0;
  arena->free_triangles = nullptr;
}

MeshArena::~MeshArena() { FreeArena(this); }
