#include "triangulation/fast/order_index.h"

#include <cstring>
#include <limits>
#include <new>

#include "triangulation/fast/big_block.h"

namespace {

constexpr int kFan = kOrderFan;
constexpr int kMinFill = kFan / 4;  // a node below this is merged or refilled
constexpr int kMergeBelow = kFan * 3 / 4;
constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

}  // namespace

// Nodes are allocated many at a time, in blocks of about 2 MiB.
struct OrderBlock {
  OrderNode nodes[((size_t(1) << 21) - 64) / sizeof(OrderNode)];
  OrderBlock* next;
};

namespace {

OrderNode* Child(const OrderNode* n, int i) { return static_cast<OrderNode*>(n->e[i].item); }

int IndexIn(const OrderNode* parent, const OrderNode* child) {
  int i = 0;
  while (parent->e[i].item != child) ++i;
  return i;
}

OrderNode* TakeSpare(OrderIndex* index) {
  OrderNode* n = index->spare;
  index->spare = n->parent;
  --index->spare_count;
  n->count = 0;
  n->parent = n->prev = n->next = nullptr;
  n->min_prio = kNone;
  return n;
}

// Freed nodes stay for later splits; the blocks are freed together at the
// end.
void Release(OrderIndex* index, OrderNode* n) {
  for (OrderNode*& f : index->finger)
    if (f == n) f = nullptr;
  n->parent = index->spare;
  index->spare = n;
  ++index->spare_count;
}

uint64_t MinOf(const OrderNode* n) {
  uint64_t m = kNone;
  for (int i = 0; i < n->count; ++i)
    if (n->e[i].prio < m) m = n->e[i].prio;
  return m;
}

// Recomputes n's minimum and carries a change up to the root.
void FixMin(OrderNode* n) {
  for (;;) {
    uint64_t m = MinOf(n);
    if (m == n->min_prio) return;
    n->min_prio = m;
    OrderNode* p = n->parent;
    if (p == nullptr) return;
    p->e[IndexIn(p, n)].prio = m;
    n = p;
  }
}

// n's first entry changed: carries it into the separators above.
void FixFirst(OrderNode* n) {
  while (n->count > 0 && n->parent != nullptr) {
    OrderNode* p = n->parent;
    int i = IndexIn(p, n);
    p->e[i].key = n->e[0].key;
    p->e[i].seq = n->e[0].seq;
    if (i != 0) return;
    n = p;
  }
}

void MoveEntry(OrderNode* from, int i, OrderNode* to, int j) {
  to->e[j] = from->e[i];
  if (!to->leaf)
    Child(to, j)->parent = to;
  else if (to->e[j].home != nullptr)
    *to->e[j].home = to;
}

// Shifts entries [from, count) of n by `by` places (either way) within n.
void Shift(OrderNode* n, int from, int by) {
  std::memmove(n->e + from + by, n->e + from,
               static_cast<size_t>(n->count - from) * sizeof n->e[0]);
}

void InsertEntry(OrderNode* n, int at, double key, uint64_t seq, uint64_t prio, void* item,
                 OrderNode** home = nullptr) {
  Shift(n, at, 1);
  n->e[at] = {key, seq, prio, item, home};
  if (!n->leaf)
    Child(n, at)->parent = n;
  else if (home != nullptr)
    *home = n;
  ++n->count;
}

// Removes entry `at` of n, keeping minima and separators right; no
// rebalancing.
void RemoveEntry(OrderNode* n, int at) {
  uint64_t gone = n->e[at].prio;
  Shift(n, at + 1, -1);
  --n->count;
  if (gone == n->min_prio) FixMin(n);
  if (at == 0) FixFirst(n);
}

// Splits a full node in two halves and files the right half in the parent,
// splitting upwards as needed. Uses only reserved nodes.
void Split(OrderIndex* index, OrderNode* n) {
  while (n->count == kFan) {
    OrderNode* right = TakeSpare(index);
    right->leaf = n->leaf;
    int half = kFan / 2;
    for (int i = half; i < kFan; ++i) MoveEntry(n, i, right, i - half);
    right->count = kFan - half;
    n->count = half;
    right->next = n->next;
    if (right->next != nullptr) right->next->prev = right;
    right->prev = n;
    n->next = right;
    n->min_prio = MinOf(n);
    right->min_prio = MinOf(right);

    OrderNode* p = n->parent;
    if (p == nullptr) {
      p = TakeSpare(index);
      p->leaf = false;
      InsertEntry(p, 0, n->e[0].key, n->e[0].seq, n->min_prio, n);
      InsertEntry(p, 1, right->e[0].key, right->e[0].seq, right->min_prio, right);
      p->min_prio = MinOf(p);
      index->root = p;
      ++index->height;
      return;
    }
    int i = IndexIn(p, n);
    p->e[i].prio = n->min_prio;
    InsertEntry(p, i + 1, right->e[0].key, right->e[0].seq, right->min_prio, right);
    n = p;
  }
}

// Merges or refills nodes that fell below kMinFill, from n upwards.
void Rebalance(OrderIndex* index, OrderNode* n) {
  while (n != index->root && n->count < kMinFill) {
    OrderNode* p = n->parent;
    int i = IndexIn(p, n);
    int li = i + 1 < p->count ? i : i - 1;
    OrderNode* left = Child(p, li);
    OrderNode* right = Child(p, li + 1);
    if (left->count + right->count < kMergeBelow) {
      for (int k = 0; k < right->count; ++k) MoveEntry(right, k, left, left->count + k);
      left->count += right->count;
      left->next = right->next;
      if (left->next != nullptr) left->next->prev = left;
      if (right->min_prio < left->min_prio) left->min_prio = right->min_prio;
      p->e[li].prio = left->min_prio;
      RemoveEntry(p, li + 1);
      Release(index, right);
      n = p;
      continue;
    }
    // Refill the smaller from the larger so both hold half.
    int total = left->count + right->count;
    int want = total / 2;
    if (left->count < want) {
      int move = want - left->count;
      for (int k = 0; k < move; ++k) MoveEntry(right, k, left, left->count + k);
      left->count += move;
      for (int k = move; k < right->count; ++k) MoveEntry(right, k, right, k - move);
      right->count -= move;
    } else {
      int move = left->count - want;
      for (int k = right->count - 1; k >= 0; --k) MoveEntry(right, k, right, k + move);
      for (int k = 0; k < move; ++k) MoveEntry(left, want + k, right, k);
      right->count += move;
      left->count = want;
    }
    left->min_prio = MinOf(left);
    right->min_prio = MinOf(right);
    p->e[li].prio = left->min_prio;
    p->e[li + 1].prio = right->min_prio;
    p->e[li + 1].key = right->e[0].key;
    p->e[li + 1].seq = right->e[0].seq;
    break;
  }
  OrderNode* root = index->root;
  while (!root->leaf && root->count == 1) {
    OrderNode* only = Child(root, 0);
    only->parent = nullptr;
    index->root = only;
    --index->height;
    Release(index, root);
    root = only;
  }
}

// Remembers n among the recently used leaves.
void Touch(OrderIndex* index, OrderNode* n) {
  for (OrderNode* f : index->finger)
    if (f == n) return;
  index->finger[index->next_finger] = n;
  index->next_finger = (index->next_finger + 1) % OrderIndex::kFingers;
}

// The leaf where (key, seq) is or belongs: the last leaf whose first entry
// is not after it, or the first leaf. Tries the finger before descending.
OrderNode* LeafFor(const OrderIndex* index, double key, uint64_t seq) {
  for (OrderNode* f : index->finger) {
    if (f != nullptr &&
        (f->prev == nullptr || !OrderPrecedes(key, seq, f->e[0].key, f->e[0].seq)) &&
        (f->next == nullptr || OrderPrecedes(key, seq, f->next->e[0].key, f->next->e[0].seq)))
      return f;
  }
  OrderNode* n = index->root;
  while (!n->leaf) {
    int lo = 1, hi = n->count;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (OrderPrecedes(key, seq, n->e[mid].key, n->e[mid].seq))
        hi = mid;
      else
        lo = mid + 1;
    }
    n = Child(n, lo - 1);
  }
  return n;
}

// The first entry of leaf n not before (key, seq).
int LowerBound(const OrderNode* n, double key, uint64_t seq) {
  return static_cast<int>(OrderPlace(n->e, static_cast<size_t>(n->count), key, seq));
}

// The leaf entry holding (key, seq). REQUIRES: it is filed.
OrderCursor Find(const OrderIndex* index, double key, uint64_t seq) {
  OrderNode* n = LeafFor(index, key, seq);
  return {n, LowerBound(n, key, seq)};
}

// The entry before / after c, or a cursor with no leaf.
OrderCursor Previous(OrderCursor c) {
  if (c.at > 0) return {c.leaf, c.at - 1};
  OrderNode* p = c.leaf->prev;
  return {p, p != nullptr ? p->count - 1 : 0};
}

OrderCursor Following(OrderCursor c) {
  if (c.at + 1 < c.leaf->count) return {c.leaf, c.at + 1};
  return {c.leaf->next, 0};
}

}  // namespace

void OrderReserve(OrderIndex* index) {
  // A split on every level and a new root at most.
  while (index->spare_count < index->height + 2 || index->root == nullptr) {
    void* memory = AllocateBigBlock(sizeof(OrderBlock));
    if (memory == nullptr) throw std::bad_alloc();
    OrderBlock* block = new (memory) OrderBlock;
    block->next = index->blocks;
    index->blocks = block;
    for (OrderNode& n : block->nodes) Release(index, &n);
    if (index->root == nullptr) {
      OrderNode* root = TakeSpare(index);
      root->leaf = true;
      index->root = root;
    }
  }
}

void OrderInsertWith(OrderIndex* index, Triangle* t, uint64_t seq, uint64_t prio,
                     OrderNode** home) {
  double key = t->key;
  OrderNode* n = LeafFor(index, key, seq);
  int at = LowerBound(n, key, seq);
  InsertEntry(n, at, key, seq, prio, t, home);
  ++index->size;
  if (prio < n->min_prio) FixMin(n);
  if (at == 0) FixFirst(n);
  Touch(index, n);
  Split(index, n);
}

OrderCursor OrderFindIn(OrderNode* leaf, const Triangle* t, uint64_t seq) {
  return {leaf, LowerBound(leaf, t->key, seq)};
}

OrderCursor OrderLowerBound(const OrderIndex* index, double key, uint64_t seq) {
  OrderCursor c = Find(index, key, seq);
  // Past the end of its leaf is the start of the next one.
  if (c.at == c.leaf->count && c.leaf->next != nullptr) return {c.leaf->next, 0};
  return c;
}

OrderCursor OrderBefore(const OrderCursor& c) {
  if (c.leaf == nullptr) return c;
  return Previous(c);
}

OrderCursor OrderAfter(const OrderCursor& c) {
  if (c.leaf == nullptr || c.at >= c.leaf->count) return {nullptr, 0};
  return Following(c);
}

void OrderSetPriority(OrderIndex* index, const OrderCursor& c, uint64_t prio) {
  (void)index;
  uint64_t old = c.leaf->e[c.at].prio;
  c.leaf->e[c.at].prio = prio;
  if (prio < c.leaf->min_prio || old == c.leaf->min_prio) FixMin(c.leaf);
}

void OrderEraseAt(OrderIndex* index, const OrderCursor& c) {
  RemoveEntry(c.leaf, c.at);
  --index->size;
  Touch(index, c.leaf);
  Rebalance(index, c.leaf);
}

const Triangle* OrderFirstReached(const OrderIndex* index, const Triangle* a, uint64_t seqa,
                                  const Triangle* b, uint64_t seqb, double x) {
  bool a_first = OrderPrecedes(a->key, seqa, b->key, seqb);
  const Triangle* early = a_first ? a : b;
  const Triangle* late = a_first ? b : a;
  OrderCursor c1 = a_first ? Find(index, a->key, seqa) : Find(index, b->key, seqb);
  OrderCursor c2 = a_first ? Find(index, b->key, seqb) : Find(index, a->key, seqa);

  // The smallest priority of the range [c1, c2], remembered as a node and
  // an entry of it (an entry of an inner node stands for its subtree).
  uint64_t best = kNone;
  OrderNode* where = nullptr;
  int at = 0;
  auto consider = [&](OrderNode* n, int from, int to) {
    for (int i = from; i < to; ++i)
      if (n->e[i].prio < best) {
        best = n->e[i].prio;
        where = n;
        at = i;
      }
  };
  if (c1.leaf == c2.leaf) {
    consider(c1.leaf, c1.at, c2.at + 1);
  } else {
    consider(c1.leaf, c1.at, c1.leaf->count);
    consider(c2.leaf, 0, c2.at + 1);
    OrderNode* n1 = c1.leaf;
    OrderNode* n2 = c2.leaf;
    for (;;) {
      OrderNode* p1 = n1->parent;
      OrderNode* p2 = n2->parent;
      int i1 = IndexIn(p1, n1);
      int i2 = IndexIn(p2, n2);
      if (p1 == p2) {
        consider(p1, i1 + 1, i2);
        break;
      }
      consider(p1, i1 + 1, p1->count);
      consider(p2, 0, i2);
      n1 = p1;
      n2 = p2;
    }
  }
  while (!where->leaf) {
    OrderNode* child = Child(where, at);
    int i = 0;
    while (child->e[i].prio != best) ++i;
    where = child;
    at = i;
  }
  const Triangle* top = static_cast<const Triangle*>(where->e[at].item);
  if (top == early || top == late) return top;  // an ancestor comes first
  return x > top->key ? late : early;
}

OrderCursor OrderBegin(const OrderIndex* index) {
  OrderNode* n = index->root;
  if (n == nullptr) return {nullptr, 0};
  while (!n->leaf) n = Child(n, 0);
  if (n->count == 0) return {nullptr, 0};
  return {n, 0};
}

void OrderNext(OrderCursor* c) { *c = Following(*c); }

void OrderClear(OrderIndex* index) {
  while (index->blocks != nullptr) {
    OrderBlock* block = index->blocks;
    index->blocks = block->next;
    FreeBigBlock(block);
  }
  index->root = index->spare = nullptr;
  index->spare_count = 0;
  for (OrderNode*& leaf : index->finger) leaf = nullptr;
  index->next_finger = 0;
  index->height = 0;
  index->size = 0;
}

OrderIndex::~OrderIndex() { OrderClear(this); }
