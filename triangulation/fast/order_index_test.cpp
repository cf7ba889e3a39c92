#include "triangulation/fast/order_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "core/point_list.h"
#include "testing/triangles.h"
#include "triangulation/triangle_tree.h"

namespace {

// Triangles made and removed at random in a real unbalanced tree and, in
// step, in an index. Vertices come from a small lattice, so that many
// triangles share a key and the tie rules carry the order.
class Mirror {
 public:
  explicit Mirror(unsigned seed) : random_(seed) {
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) {
        Point* p;
        AddPoint(&points_, &p, 10.0 * i, 10.0 * j);
        lattice_.push_back(p);
      }
  }
  ~Mirror() {
    FreeTriangles(&tree_);
    FreePoints(&points_);
    OrderClear(&index_);
  }

  void Make() {
    for (;;) {
      Point* v[3];
      for (Point*& p : v) p = lattice_[random_() % lattice_.size()];
      Triangle* t;
      ASSERT_EQ(MakeTriangle(&tree_, &t, v[0], v[1], v[2]), 0);
      if (t == nullptr) continue;
      OrderReserve(&index_);
      OrderInsertWith(&index_, t, next_seq_, next_seq_, &leaf_[t]);
      seq_[t] = next_seq_++;
      live_.push_back(t);
      return;
    }
  }

  void Remove() {
    size_t i = random_() % live_.size();
    Triangle* t = live_[i];
    live_[i] = live_.back();
    live_.pop_back();
    // As the mesh removes a triangle: two children in the unbalanced tree
    // (both in-order neighbours below it, so with larger priorities) make
    // the predecessor take its place and priority.
    OrderCursor at = OrderFindIn(leaf_[t], t, seq_[t]);
    ASSERT_EQ(OrderTriangle(at), t);
    ASSERT_EQ(OrderTriangle(OrderLowerBound(&index_, t->key, seq_[t])), t);
    OrderCursor before = OrderBefore(at), after = OrderAfter(at);
    uint64_t prio = OrderPriority(at);
    if (OrderValid(before) && OrderValid(after) && OrderPriority(before) > prio &&
        OrderPriority(after) > prio)
      OrderSetPriority(&index_, before, prio);
    OrderEraseAt(&index_, at);
    leaf_.erase(t);
    seq_.erase(t);
    RemoveTriangle(&tree_, t);
  }

  // Makes a triangle with probability grow%, else removes one.
  void Step(unsigned grow) {
    if (live_.size() < 2 || random_() % 100 < grow)
      Make();
    else
      Remove();
  }

  // The in-order of the index is the tree's, and the Cartesian tree of its
  // priorities is the tree's shape.
  void ExpectSameOrderAndShape() {
    std::vector<Triangle*> tree_order = TrianglesInOrder(tree_);
    std::vector<Triangle*> index_order;
    std::vector<uint64_t> prio;
    for (OrderCursor c = OrderBegin(&index_); OrderValid(c); OrderNext(&c)) {
      index_order.push_back(OrderTriangle(c));
      prio.push_back(OrderPriority(c));
    }
    ASSERT_EQ(index_order, tree_order);
    ASSERT_EQ(index_.size, tree_order.size());

    std::map<const Triangle*, const Triangle*> parent;  // from the priorities
    std::vector<size_t> spine;
    for (size_t i = 0; i < prio.size(); ++i) {
      size_t last = SIZE_MAX;
      while (!spine.empty() && prio[spine.back()] > prio[i]) {
        last = spine.back();
        spine.pop_back();
      }
      if (last != SIZE_MAX) parent[index_order[last]] = index_order[i];
      if (!spine.empty()) parent[index_order[i]] = index_order[spine.back()];
      spine.push_back(i);
    }
    for (Triangle* t : tree_order) {
      if (t->left != nullptr) {
        EXPECT_EQ(parent[t->left], t);
      }
      if (t->right != nullptr) {
        EXPECT_EQ(parent[t->right], t);
      }
    }
    EXPECT_EQ(parent.count(tree_), 0u);
  }

  // For random pairs and abscissae, the index names the triangle that the
  // tree's own depth-first search meets first.
  void ExpectSameSearchOrder(int pairs) {
    for (int k = 0; k < pairs && live_.size() >= 2; ++k) {
      Triangle* a = live_[random_() % live_.size()];
      Triangle* b = live_[random_() % live_.size()];
      if (a == b) continue;
      double x = static_cast<double>(random_() % 160) - 5.0;
      const Triangle* want = FirstInSearch(a, b, x);
      EXPECT_EQ(OrderFirstReached(&index_, a, seq_[a], b, seq_[b], x), want);
    }
  }

  size_t live() const { return live_.size(); }

 private:
  const Triangle* FirstInSearch(const Triangle* a, const Triangle* b, double x) {
    std::vector<Triangle*> stack{tree_};
    while (!stack.empty()) {
      Triangle* t = stack.back();
      stack.pop_back();
      if (t == a || t == b) return t;
      Triangle* near = x > t->key ? t->right : t->left;
      Triangle* far = x > t->key ? t->left : t->right;
      if (far != nullptr) stack.push_back(far);
      if (near != nullptr) stack.push_back(near);
    }
    return nullptr;
  }

  std::mt19937 random_;
  Point* points_ = nullptr;
  std::vector<Point*> lattice_;
  TriangleTree tree_ = nullptr;
  OrderIndex index_;
  std::vector<Triangle*> live_;
  std::map<const Triangle*, uint64_t> seq_;
  std::map<const Triangle*, OrderNode*> leaf_;  // kept up to date by the index
  uint64_t next_seq_ = 0;
};

}  // namespace

TEST(OrderIndex, FollowsTheTreeThroughGrowthAndShrinkage) {
  // Up to some 9000 triangles, three levels of nodes, then back down
  // through the merges.
  for (unsigned seed : {1u, 2u}) {
    Mirror m(seed);
    for (int i = 0; i < 30000; ++i) {
      m.Step(i < 20000 ? 70 : 30);
      if (i % 3000 == 2999) {
        m.ExpectSameOrderAndShape();
        m.ExpectSameSearchOrder(200);
      }
    }
    while (m.live() > 1) m.Remove();  // shrink back through the merges
    m.ExpectSameOrderAndShape();
  }
}

TEST(OrderIndex, SmallTreesAtEveryStep) {
  Mirror m(7);
  for (int i = 0; i < 300; ++i) {
    m.Step(55);
    m.ExpectSameOrderAndShape();
    m.ExpectSameSearchOrder(5);
  }
}
