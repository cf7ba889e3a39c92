/*
 * Takes triangle memory in whole blocks and gives it back only all at once.
 */
#include "triangulation/fast/mesh_arena.h"

#include <new>

#include "triangulation/big_block.h"

MeshTriangle* NewTriangleInNewChunk(MeshArena* arena) {
  // Room for the block's address first, so that no block is lost.
  arena->chunks.reserve(arena->chunks.size() + 1);
  void* block = AllocateBigBlock(MeshArena::kChunk * sizeof(MeshTriangle));
  if (block == nullptr) throw std::bad_alloc();
  arena->chunks.push_back(static_cast<MeshTriangle*>(block));
  // Slot 0 goes to the caller below.
  arena->chunk_used = 1;
  return new (arena->chunks.back()) MeshTriangle;
}

void FreeArena(MeshArena* arena) {
  for (MeshTriangle* chunk : arena->chunks) FreeBigBlock(chunk);
  // Swapping with an empty vector also releases its capacity, which clear() need not do.
  std::vector<MeshTriangle*>().swap(arena->chunks);
  arena->chunk_used = 0;
  arena->free_triangles = nullptr;
}

MeshArena::~MeshArena() { FreeArena(this); }
