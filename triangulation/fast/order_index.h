// The order and shape of the triangle store's unbalanced tree, kept in a
// balanced B+ tree so that a mesh of millions of triangles costs O(log n) per
// change instead of the tree's depth.
//
// The unbalanced tree (triangle_tree.h) files a triangle before every node of
// equal key and never reorders on removal, so its in-order is ascending key
// and, among equal keys, newest first: the order of (key, -seq) where seq
// numbers the triangles in creation order. Its shape is the Cartesian tree of
// a priority: a triangle's priority is its seq, except that when a node with
// two children is removed, its in-order predecessor (the rightmost node of its
// left subtree, which takes its place) takes over its priority. So an
// ancestor is the smallest priority of the in-order range it spans, and the
// lowest common ancestor of two triangles is the smallest priority between
// them. This index keeps every entry's priority and subtree minima.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/records.h"

struct OrderBlock;

// True when (k1, s1) comes before (k2, s2) in the tree's order: ascending
// key, newest (largest seq) first.
inline bool OrderPrecedes(double k1, uint64_t s1, double k2, uint64_t s2) {
  return k1 < k2 || (k1 == k2 && s1 > s2);
}

// The first of the n entries e (anything with key and seq fields, in the
// tree's order) that does not come before (key, seq), or n.
template <typename E>
size_t OrderPlace(const E* e, size_t n, double key, uint64_t seq) {
  size_t lo = 0, hi = n;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (OrderPrecedes(e[mid].key, e[mid].seq, key, seq))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

constexpr int kOrderFan = 32;  // entries per node

// A leaf holds triangles; an inner node holds children, each entry carrying
// the child's first (key, seq) and its smallest priority. Every level is
// linked in order through prev and next.
struct OrderNode {
  int count;
  bool leaf;
  OrderNode* parent;
  OrderNode* prev;
  OrderNode* next;
  uint64_t min_prio;  // of the whole subtree
  struct Entry {
    double key;
    uint64_t seq;
    uint64_t prio;
    void* item;        // Triangle* in a leaf, OrderNode* in an inner node
    OrderNode** home;  // in a leaf: where the entry's leaf is kept, or none
  } e[kOrderFan];
};

struct OrderIndex {
  OrderNode* root = nullptr;   // a leaf while the index is small
  OrderNode* spare = nullptr;  // nodes reserved for splits, linked by parent
  int spare_count = 0;
  // The leaves used last: the next change is often in one of them.
  static constexpr int kFingers = 4;
  OrderNode* finger[kFingers] = {nullptr, nullptr, nullptr, nullptr};
  int next_finger = 0;
  OrderBlock* blocks = nullptr;  // every node comes from one of these
  int height = 0;                // levels above the leaves
  size_t size = 0;

  OrderIndex() = default;
  OrderIndex(const OrderIndex&) = delete;
  OrderIndex& operator=(const OrderIndex&) = delete;
  ~OrderIndex();  // OrderClear
};

// A position in the index: a leaf and an entry in it.
struct OrderCursor {
  OrderNode* leaf;
  int at;
};

// Reserves the nodes the next insertion may need. Throws bad_alloc when
// memory is exhausted (the index stays sound).
void OrderReserve(OrderIndex* index);

// Of two distinct filed triangles, the one the unbalanced tree's depth-first
// search (near child first: right when x > key) reaches first.
const Triangle* OrderFirstReached(const OrderIndex* index, const Triangle* a, uint64_t seqa,
                                  const Triangle* b, uint64_t seqb, double x);

// The caller keeps the priorities: a triangle is filed with its seq as
// priority, and when the unbalanced tree would give a removed triangle two
// children (both in-order neighbours have larger priorities), the caller
// hands its priority to the predecessor (OrderSetPriority) before erasing it.
//
// Files t with the given priority; *home (when given) receives t's leaf and
// is kept up to date while t stays filed. REQUIRES: OrderReserve since the
// last insertion.
void OrderInsertWith(OrderIndex* index, Triangle* t, uint64_t seq, uint64_t prio, OrderNode** home);
// The entry of t (filed with seq) in its leaf.
OrderCursor OrderFindIn(OrderNode* leaf, const Triangle* t, uint64_t seq);
// The first entry not before (key, seq) in the order, or the place past the
// last entry (not OrderValid, but OrderBefore works from it).
OrderCursor OrderLowerBound(const OrderIndex* index, double key, uint64_t seq);
// The entries next to c (which may be past the end), or cursors naming none.
OrderCursor OrderBefore(const OrderCursor& c);
OrderCursor OrderAfter(const OrderCursor& c);
inline uint64_t OrderSeq(const OrderCursor& c) { return c.leaf->e[c.at].seq; }
inline double OrderKey(const OrderCursor& c) { return c.leaf->e[c.at].key; }
void OrderSetPriority(OrderIndex* index, const OrderCursor& c, uint64_t prio);
// Unfiles the entry at c, without handing its priority on.
void OrderEraseAt(OrderIndex* index, const OrderCursor& c);

// Walks the entries in order: OrderBegin, then OrderNext while OrderValid.
OrderCursor OrderBegin(const OrderIndex* index);
inline bool OrderValid(const OrderCursor& c) { return c.leaf != nullptr && c.at < c.leaf->count; }
void OrderNext(OrderCursor* c);
inline Triangle* OrderTriangle(const OrderCursor& c) {
  return static_cast<Triangle*>(c.leaf->e[c.at].item);
}
inline uint64_t OrderPriority(const OrderCursor& c) { return c.leaf->e[c.at].prio; }

// Frees every node; the index becomes empty. The triangles are untouched.
void OrderClear(OrderIndex* index);
