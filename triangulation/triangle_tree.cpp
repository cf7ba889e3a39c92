#include "triangulation/triangle_tree.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/per_thread.h"
#include "triangulation/big_block.h"

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

// A triangle and the three references its vertices' lists hold to it live
// and die together, so they share one record. Records come from blocks of
// many: a mesh of millions of triangles then costs a few hundred
// allocations instead of four per triangle, frees as fast, and the records
// made one after the other (the finished mesh is made in tree order) lie
// side by side in memory, where the later walks find them.
struct Record {
  Triangle triangle;  // first, so that a Triangle* of the store leads here
  TriangleRef refs[3];
};

// A full-sized block fills a huge page (big_block.h): a million-point mesh
// takes hundreds of megabytes of them, and small pages would each be faulted
// in. A pool's first blocks are smaller, doubling up to that size, so that a
// small mesh (a book makes thousands) touches little fresh memory.
constexpr size_t kRecordsPerBlock = ((size_t(2) << 20) - 64) / sizeof(Record);
constexpr size_t kFirstRecords = 256;

struct RecordBlock {
  RecordBlock* next;
  size_t capacity;  // records, which follow the header
};
static_assert(sizeof(RecordBlock) % alignof(Record) == 0, "records follow the header");

Record* RecordsOf(RecordBlock* block) { return reinterpret_cast<Record*>(block + 1); }
size_t BytesOf(size_t capacity) { return sizeof(RecordBlock) + capacity * sizeof(Record); }

// The store's records: one pool per thread, so that the mazes of a book,
// each made and freed on one thread, never share one. A freed record goes on
// the free list (linked through its first reference) and is poisoned for the
// address sanitizer meanwhile; the blocks go back once no record is in use.
struct Pool {
  RecordBlock* blocks = nullptr;  // the newest first
  size_t used_in_first = 0;       // records handed out from blocks
  Record* free_list = nullptr;
  size_t live = 0;
};
TRIMAZE_PER_THREAD Pool pool;

Record* NewRecord() {
  Record* r = pool.free_list;
  if (r != nullptr) {
    ASAN_UNPOISON_MEMORY_REGION(r, sizeof(Record));
    pool.free_list = reinterpret_cast<Record*>(r->refs[0].next);
  } else {
    if (pool.blocks == nullptr || pool.used_in_first == pool.blocks->capacity) {
      size_t capacity = pool.blocks == nullptr
                            ? kFirstRecords
                            : std::min(2 * pool.blocks->capacity, kRecordsPerBlock);
      auto* block = static_cast<RecordBlock*>(AllocateBlock(BytesOf(capacity)));
      if (block == nullptr) return nullptr;
      block->next = pool.blocks;
      block->capacity = capacity;
      pool.blocks = block;
      pool.used_in_first = 0;
    }
    r = &RecordsOf(pool.blocks)[pool.used_in_first++];
  }
  ++pool.live;
  return r;
}

void FreeRecord(Triangle* t) {
  Record* r = reinterpret_cast<Record*>(t);
  r->refs[0].next = reinterpret_cast<TriangleRef*>(pool.free_list);
  pool.free_list = r;
  ASAN_POISON_MEMORY_REGION(r, sizeof(Record));
  if (--pool.live > 0) return;
  // Nothing in use: give the memory back (and keep leak checkers quiet).
  while (pool.blocks != nullptr) {
    RecordBlock* next = pool.blocks->next;
    size_t bytes = BytesOf(pool.blocks->capacity);
    ASAN_UNPOISON_MEMORY_REGION(pool.blocks, bytes);
    FreeBlock(pool.blocks, bytes);
    pool.blocks = next;
  }
  pool.used_in_first = 0;
  pool.free_list = nullptr;
}

// Unlinks the first reference to t in v's list (it belongs to t's record).
void DropReference(Point* v, const Triangle* t) {
  for (TriangleRef** link = &v->triangles; *link != nullptr; link = &(*link)->next) {
    if ((*link)->triangle == t) {
      *link = (*link)->next;
      return;
    }
  }
}

// A stack for the walks. Tree walks run after every allocation of the stage
// that calls them, so a walk that cannot grow its stack has nothing sensible
// to fall back on; the vector's bad_alloc reaches the stage's handler.
using Stack = std::vector<Triangle*>;

}  // namespace

bool TriangleShape(Point* v0, Point* v1, Point* v2, Triangle* out) {
  if (!LongEnough(v1, v2) || !LongEnough(v1, v0) || !LongEnough(v2, v0)) return false;
  return TriangleShapeOfLongEdges(v0, v1, v2, out);
}

int MakeTriangle(TriangleTree* tree, Triangle** out, Point* v0, Point* v1, Point* v2) {
  if (out != nullptr) *out = nullptr;
  Triangle shape;
  if (!TriangleShape(v0, v1, v2, &shape)) return 0;
  Record* record = NewRecord();
  if (record == nullptr) return 1;
  Triangle* t = &record->triangle;
  *t = shape;

  for (int i = 0; i < 3; ++i) {
    TriangleRef* ref = &record->refs[i];
    ref->triangle = t;
    ref->next = t->vertex[i]->triangles;
    t->vertex[i]->triangles = ref;
  }

  Triangle** link = tree;
  while (*link != nullptr) link = t->key > (*link)->key ? &(*link)->right : &(*link)->left;
  *link = t;

  if (out != nullptr) *out = t;
  return 0;
}

TriangleRef* ReferenceOf(Triangle* t, int k) { return &reinterpret_cast<Record*>(t)->refs[k]; }

void RemoveTriangle(TriangleTree* tree, Triangle* t) {
  Triangle** link = tree;
  while (*link != t) link = t->key > (*link)->key ? &(*link)->right : &(*link)->left;

  if (t->left == nullptr) {
    *link = t->right;
  } else if (t->right == nullptr) {
    *link = t->left;
  } else {
    // Replace t by the rightmost node m of its left subtree.
    Triangle* parent = nullptr;
    Triangle* m = t->left;
    while (m->right != nullptr) {
      parent = m;
      m = m->right;
    }
    *link = m;
    m->right = t->right;
    if (parent != nullptr) {
      parent->right = m->left;
      m->left = t->left;
    }
  }

  for (int i = 0; i < 3; ++i) DropReference(t->vertex[i], t);
  FreeRecord(t);
}

int KeepMarkedTriangles(TriangleTree* tree) {
  struct Range {
    size_t from, to;
    Triangle** link;
  };
  std::vector<Triangle*> kept;
  std::vector<Range> stack;
  try {
    stack.reserve(256);
    kept.reserve(CountTriangles(*tree));
    ForEachTriangle(
        *tree, [](Triangle* t, void* k) { static_cast<std::vector<Triangle*>*>(k)->push_back(t); },
        &kept);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  size_t n = 0;
  for (Triangle* t : kept) {
    if (t->flags & FLAG_MARK) {
      t->flags &= ~FLAG_MARK;
      kept[n++] = t;
    } else {
      for (int i = 0; i < 3; ++i) DropReference(t->vertex[i], t);
      FreeRecord(t);
    }
  }
  kept.resize(n);
  // Each range's root is its middle triangle moved to the last of its run of
  // equal keys, so that the right subtree holds larger keys only, as
  // insertion leaves it. Ranges wait on a stack that holds one entry per
  // level of the tree at most.
  *tree = nullptr;
  if (n > 0) stack.push_back({0, n, tree});
  while (!stack.empty()) {
    Range r = stack.back();
    stack.pop_back();
    size_t m = r.from + (r.to - r.from) / 2;
    while (m + 1 < r.to && kept[m + 1]->key == kept[m]->key) ++m;
    Triangle* t = kept[m];
    *r.link = t;
    t->left = t->right = nullptr;
    if (m + 1 < r.to) stack.push_back({m + 1, r.to, &t->right});
    if (r.from < m) stack.push_back({r.from, m, &t->left});
  }
  return 0;
}

namespace {

// The number of triangles in tree, walked with parent links in neighbor[0]
// (FreeTriangles' own use of it): nothing is allocated.
size_t CountForFreeing(Triangle* root) {
  size_t count = 0;
  if (root != nullptr) root->neighbor[0] = nullptr;
  const Triangle* from = nullptr;
  for (Triangle* t = root; t != nullptr;) {
    Triangle* next;
    if (from == t->neighbor[0]) {  // down from the parent
      ++count;
      next = t->left != nullptr ? t->left : (t->right != nullptr ? t->right : t->neighbor[0]);
    } else if (from == t->left && t->left != nullptr) {  // up from the left subtree
      next = t->right != nullptr ? t->right : t->neighbor[0];
    } else {  // up from the right subtree
      next = t->neighbor[0];
    }
    if (next != nullptr && next != t->neighbor[0]) next->neighbor[0] = t;
    from = t;
    t = next;
  }
  return count;
}

// When tree holds every record of the thread's pool and none is free, the
// vertex lists hold only its references: they are emptied, and the blocks
// freed whole, in the order of memory rather than the tree's. False (and
// nothing changed) otherwise.
bool FreeWholePool(TriangleTree* tree) {
  if (pool.free_list != nullptr || pool.live == 0 || CountForFreeing(*tree) != pool.live)
    return false;
  for (RecordBlock* block = pool.blocks; block != nullptr;) {
    size_t used = block == pool.blocks ? pool.used_in_first : block->capacity;
    Record* records = RecordsOf(block);
    for (size_t i = 0; i < used; ++i)
      for (Point* v : records[i].triangle.vertex) v->triangles = nullptr;
    RecordBlock* next = block->next;
    size_t bytes = BytesOf(block->capacity);
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
    FreeBlock(block, bytes);
    block = next;
  }
  pool = Pool{};
  *tree = nullptr;
  return true;
}

}  // namespace

void FreeTriangles(TriangleTree* tree) {
  if (FreeWholePool(tree)) return;
  // Post-order: a node is freed once both its subtrees are gone; a node's
  // links are cleared as its subtrees are entered, so a second visit finds
  // none. This runs at the end of every run, also once memory is exhausted,
  // so it must not allocate: instead of a stack, each node keeps its parent
  // in neighbor[0], which nothing reads once the triangle is being freed.
  Triangle* t = *tree;
  if (t != nullptr) t->neighbor[0] = nullptr;
  while (t != nullptr) {
    Triangle* child = t->left != nullptr ? t->left : t->right;
    if (child != nullptr) {
      (t->left != nullptr ? t->left : t->right) = nullptr;
      child->neighbor[0] = t;
      t = child;
    } else {
      Triangle* parent = t->neighbor[0];
      for (int i = 0; i < 3; ++i) DropReference(t->vertex[i], t);
      FreeRecord(t);
      t = parent;
    }
  }
  *tree = nullptr;
}

size_t CountTriangles(TriangleTree tree) {
  size_t count = 0;
  ForEachTriangle(
      tree, [](Triangle*, void* c) { ++*static_cast<size_t*>(c); }, &count);
  return count;
}

void ForEachTriangle(TriangleTree tree, void (*visit)(Triangle*, void*), void* context) {
  Stack stack;
  Triangle* t = tree;
  while (t != nullptr || !stack.empty()) {
    while (t != nullptr) {
      stack.push_back(t);
      t = t->left;
    }
    t = stack.back();
    stack.pop_back();
    visit(t, context);
    t = t->right;
  }
}

void FlattenTriangles(TriangleTree tree, Triangle** array, size_t* count) {
  struct Cursor {
    Triangle** array;
    size_t* count;
  } cursor{array, count};
  ForEachTriangle(
      tree,
      [](Triangle* t, void* c) {
        Cursor* cur = static_cast<Cursor*>(c);
        cur->array[(*cur->count)++] = t;
      },
      &cursor);
}

std::vector<Triangle*> TrianglesInOrder(TriangleTree tree) {
  std::vector<Triangle*> cells;
  ForEachTriangle(
      tree, [](Triangle* t, void* c) { static_cast<std::vector<Triangle*>*>(c)->push_back(t); },
      &cells);
  return cells;
}

bool InsideTriangle(const Triangle* t, const Point* p) {
  const Point* v0 = t->vertex[0];
  const Point* v1 = t->vertex[1];
  const Point* v2 = t->vertex[2];
  double d = (v1->x - v0->x) * (v2->y - v0->y) - (v1->y - v0->y) * (v2->x - v0->x);
  if (d == 0.0) return false;
  double u = ((p->x - v0->x) * (v2->y - v0->y) - (p->y - v0->y) * (v2->x - v0->x)) / d;
  double w = ((v1->x - v0->x) * (p->y - v0->y) - (v1->y - v0->y) * (p->x - v0->x)) / d;
  return u >= 0.0 && w >= 0.0 && u + w <= 1.0;
}

Triangle* FindEnclosing(TriangleTree tree, const Point* p) {
  // Pre-order with the near child's subtree searched before the far child's.
  // The stack is kept between calls: the search runs once per inserted point.
  // One per thread, for the mazes of a book made at once.
  TRIMAZE_PER_THREAD Stack stack;
  stack.clear();
  if (tree != nullptr) stack.push_back(tree);
  while (!stack.empty()) {
    Triangle* t = stack.back();
    stack.pop_back();
    if (InsideTriangle(t, p)) return t;
    // The point's own x against the sum of three abscissae, as the key is.
    Triangle* near = p->x > t->key ? t->right : t->left;
    Triangle* far = p->x > t->key ? t->left : t->right;
    if (far != nullptr) stack.push_back(far);
    if (near != nullptr) stack.push_back(near);
  }
  return nullptr;
}

Triangle* FindNeighbor(const Triangle* t, const Point* apex, Point** far) {
  *far = nullptr;
  const Point* a;
  const Point* b;
  if (apex == t->vertex[0]) {
    a = t->vertex[1];
    b = t->vertex[2];
  } else if (apex == t->vertex[1]) {
    a = t->vertex[0];
    b = t->vertex[2];
  } else {
    a = t->vertex[0];
    b = t->vertex[1];
  }
  for (const TriangleRef* ra = a->triangles; ra != nullptr; ra = ra->next) {
    Triangle* n = ra->triangle;
    if (n == t) continue;
    for (const TriangleRef* rb = b->triangles; rb != nullptr; rb = rb->next) {
      if (rb->triangle != n) continue;
      for (int i = 0; i < 3; ++i)
        if (n->vertex[i] != a && n->vertex[i] != b) *far = n->vertex[i];
      return n;
    }
  }
  return nullptr;
}
