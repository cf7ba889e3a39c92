#include "triangulation/mesh/tree_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "core/point_list.h"
#include "triangulation/triangle_tree.h"

namespace {

// Triangles made and removed at random in a real unbalanced tree and, in
// step, in the runs. Vertices come from a small lattice, so that many
// triangles share a key and the tie rules carry the order, or from the
// lattice shaken, so that nearly every key is a run of its own. The runs'
// key range is narrower than the keys', so the end stretches crowd.
class Mirror {
 public:
  Mirror(unsigned seed, bool shaken) : random_(seed) {
    std::uniform_real_distribution<double> shake(-2.0, 2.0);
    std::vector<double> keys;  // stretches from where the keys lie
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) {
        Point* p;
        double dx = shaken ? shake(random_) : 0.0, dy = shaken ? shake(random_) : 0.0;
        AddPoint(&points_, &p, 10.0 * i + dx, 10.0 * j + dy);
        lattice_.push_back(p);
        keys.push_back(3.0 * p->x);
      }
    if (shaken)
      InitTreeOrder(&runs_, 20.0, 100.0, 64, keys.data(), keys.size());
    else
      InitTreeOrder(&runs_, 20.0, 100.0, 64, nullptr, 0);
  }
  ~Mirror() {
    FreeTriangles(&tree_);
    FreePoints(&points_);
  }

  void Make() {
    for (;;) {
      Point* v[3];
      for (Point*& p : v) p = lattice_[random_() % lattice_.size()];
      Triangle* t;
      ASSERT_EQ(MakeTriangle(&tree_, &t, v[0], v[1], v[2]), 0);
      if (t == nullptr) continue;
      run_[t] = RunsAdd(&runs_, t, next_seq_);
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
    RunsRemove(&runs_, run_[t], seq_[t]);
    run_.erase(t);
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

  // The in-order of the runs is the tree's, and the Cartesian tree of their
  // priorities is the tree's shape.
  void ExpectSameOrderAndShape() {
    std::vector<Triangle*> tree_order = TrianglesInOrder(tree_);
    std::vector<Triangle*> index_order;
    std::vector<uint64_t> prio;
    RunsForEach(&runs_, [&](Triangle* t, uint64_t seq, uint64_t p) {
      EXPECT_EQ(seq, seq_[t]);
      index_order.push_back(t);
      prio.push_back(p);
    });
    ASSERT_EQ(index_order, tree_order);
    ASSERT_EQ(runs_.size, tree_order.size());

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

  // For random pairs and abscissae, the runs name the triangle that the
  // tree's own depth-first search meets first.
  void ExpectSameSearchOrder(int pairs) {
    for (int k = 0; k < pairs && live_.size() >= 2; ++k) {
      Triangle* a = live_[random_() % live_.size()];
      Triangle* b = live_[random_() % live_.size()];
      if (a == b) continue;
      double x = static_cast<double>(random_() % 160) - 5.0;
      const Triangle* want = FirstInSearch(a, b, x);
      EXPECT_EQ(RunsFirstReached(&runs_, a, seq_[a], b, seq_[b], x), want);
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
  TreeOrder runs_;
  std::vector<Triangle*> live_;
  std::map<const Triangle*, uint64_t> seq_;
  std::map<const Triangle*, uint32_t> run_;
  uint64_t next_seq_ = 0;
};

}  // namespace

TEST(TreeOrder, FollowTheTreeThroughGrowthAndShrinkage) {
  // Up to some 9000 triangles, then back down, runs emptied and made anew.
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    Mirror m(seed, seed > 2);
    for (int i = 0; i < 30000; ++i) {
      m.Step(i < 20000 ? 70 : 30);
      if (i % 3000 == 2999) {
        m.ExpectSameOrderAndShape();
        m.ExpectSameSearchOrder(200);
      }
    }
    while (m.live() > 1) m.Remove();
    m.ExpectSameOrderAndShape();
  }
}

TEST(TreeOrder, SmallTreesAtEveryStep) {
  for (bool shaken : {false, true}) {
    Mirror m(7, shaken);
    for (int i = 0; i < 300; ++i) {
      m.Step(55);
      m.ExpectSameOrderAndShape();
      m.ExpectSameSearchOrder(5);
    }
  }
}
