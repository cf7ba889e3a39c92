/*
 * Adds a chunk when NewTriangle finds neither a discarded triangle nor room in the last chunk, and
 * frees all chunks together.
 */
#include "triangulation/mesh/mesh_arena.h"

#include <algorithm>
#include <new>

#include "triangulation/big_block.h"

void SizeArena(MeshArena* arena, size_t expected) {
  // Read only while the arena has no chunk; an expected 10 gives 64.
  arena->first_chunk = std::max<size_t>(64, std::min(expected, MeshArena::kChunk));
}

MeshTriangle* NewTriangleInNewChunk(MeshArena* arena) {
  // Room for the block's address first, so that no block is lost.
  arena->chunks.reserve(arena->chunks.size() + 1);
  size_t capacity = arena->chunks.empty() ? arena->first_chunk : MeshArena::kChunk;
  void* block = AllocateBlock(capacity * sizeof(MeshTriangle), Pages::kOrdinary);
  if (block == nullptr) throw std::bad_alloc();
  arena->chunks.push_back({static_cast<MeshTriangle*>(block), capacity});
  // Counts the triangle returned below.
  arena->chunk_used = 1;
  arena->chunk_capacity = capacity;
  return new (arena->chunks.back().triangles) MeshTriangle;
}

void FreeArena(MeshArena* arena) {
  for (const MeshArena::Chunk& chunk : arena->chunks)
    FreeBlock(chunk.triangles, chunk.capacity * sizeof(MeshTriangle));
  std::vector<MeshArena::Chunk>().swap(arena->chunks);
  arena->chunk_used = 0;
  arena->chunk_capacity = 0;
  // The free list ran through the blocks just freed; with both counts 0 too, the next NewTriangle
  // starts a first chunk again.
  arena->free_triangles = nullptr;
}

MeshArena::~MeshArena() { FreeArena(this); }
