#include "triangulation/triangle_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/point_list.h"
#include "testing/fault_injection.h"

namespace {

// Points owned by the fixture, so tests can make triangles freely.
class TreeTest : public ::testing::Test {
 protected:
  ~TreeTest() override {
    FreeTriangles(&tree_);
    FreePoints(&points_);
  }
  Point* P(double x, double y) {
    Point* p;
    AddPoint(&points_, &p, x, y);
    return p;
  }
  Triangle* Make(Point* a, Point* b, Point* c) {
    Triangle* t;
    EXPECT_EQ(MakeTriangle(&tree_, &t, a, b, c), 0);
    return t;
  }
  std::vector<Triangle*> InOrder() { return TrianglesInOrder(tree_); }
  std::vector<Triangle*> ListOf(Point* v) {
    std::vector<Triangle*> list;
    for (TriangleRef* r = v->triangles; r != nullptr; r = r->next) list.push_back(r->triangle);
    return list;
  }

  Point* points_ = nullptr;
  TriangleTree tree_ = nullptr;
};

}  // namespace

TEST_F(TreeTest, MakeTriangleValidatesAndComputesTheCircle) {
  struct {
    double x0, y0, x1, y1, x2, y2;
    bool made;
  } cases[] = {
      {0, 0, 4, 0, 0, 4, true},        {0, 0, 3, 0, 0, 4, false},  // |v1 - v0|^2 = 9
      {0, 0, 4, 0, 3, 0.5, false},                                 // |v1 - v2|^2 = 1.25
      {0, 0, 4, 0, 0.5, 0.5, false},                               // |v2 - v0|^2 = 0.5
      {0, 0, 10, 0, 20, 0, false},                                 // collinear
      {0, 0, 10, 1e-300, 20, 0, true},                             // not exactly collinear
  };
  for (const auto& c : cases) {
    Triangle* t = Make(P(c.x0, c.y0), P(c.x1, c.y1), P(c.x2, c.y2));
    EXPECT_EQ(t != nullptr, c.made)
        << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
  ASSERT_EQ(CountTriangles(tree_), 2u);
  Triangle* t = InOrder()[0];
  EXPECT_EQ(t->key, 4);
  EXPECT_EQ(t->cx, 2);
  EXPECT_EQ(t->cy, 2);
  EXPECT_EQ(t->r2, 8);
  EXPECT_EQ(t->serial, 0);
  EXPECT_EQ(t->flags, 0u);
}

TEST_F(TreeTest, ReferencesArePushedAtTheHeadAndDroppedWithTheTriangle) {
  Point* a = P(0, 0);
  Point* b = P(10, 0);
  Point* c = P(0, 10);
  Point* d = P(10, 10);
  Triangle* t1 = Make(a, b, c);
  Triangle* t2 = Make(b, d, c);
  EXPECT_EQ(ListOf(b), (std::vector<Triangle*>{t2, t1}));
  EXPECT_EQ(ListOf(a), (std::vector<Triangle*>{t1}));
  Point* far;
  EXPECT_EQ(FindNeighbor(t1, a, &far), t2);
  EXPECT_EQ(far, d);
  EXPECT_EQ(FindNeighbor(t1, b, &far), nullptr);
  EXPECT_EQ(far, nullptr);
  RemoveTriangle(&tree_, t2);
  EXPECT_EQ(ListOf(b), (std::vector<Triangle*>{t1}));
  EXPECT_EQ(ListOf(d), std::vector<Triangle*>{});
}

TEST_F(TreeTest, EqualKeysGoLeftAndComeFirst) {
  Point* a = P(0, 0);
  Point* b = P(10, 0);
  Point* c = P(5, 10);
  Point* e = P(5, -10);
  Triangle* first = Make(a, b, c);          // key 15
  Triangle* second = Make(a, b, e);         // key 15
  Triangle* third = Make(b, c, P(20, 10));  // key 35
  EXPECT_EQ(tree_, first);
  EXPECT_EQ(first->left, second);
  EXPECT_EQ(first->right, third);
  EXPECT_EQ(InOrder(), (std::vector<Triangle*>{second, first, third}));
}

TEST_F(TreeTest, RemovalTakesTheRightmostOfTheLeftSubtree) {
  // Keys chosen through the vertices' x: x, x + 10, x + 5 (y varies).
  auto ByKey = [&](double x) { return Make(P(x, 0), P(x + 10, 0), P(x + 5, 10)); };
  Triangle* root = ByKey(100);  // key 315
  Triangle* l = ByKey(50);      // 165
  Triangle* r = ByKey(150);     // 465
  Triangle* ll = ByKey(20);     // 75
  // The left child has no right child: it takes the root's place, keeping
  // its own left subtree.
  RemoveTriangle(&tree_, root);
  EXPECT_EQ(tree_, l);
  EXPECT_EQ(l->left, ll);
  EXPECT_EQ(l->right, r);
  EXPECT_EQ(InOrder(), (std::vector<Triangle*>{ll, l, r}));
}

TEST_F(TreeTest, RemovalHandsTheRightmostNodesLeftChildToItsParent) {
  auto ByKey = [&](double x) { return Make(P(x, 0), P(x + 10, 0), P(x + 5, 10)); };
  Triangle* root = ByKey(100);  // key 315
  Triangle* l = ByKey(50);      // 165
  Triangle* r = ByKey(150);     // 465
  Triangle* m = ByKey(70);      // 225: right of l, the rightmost of the left subtree
  Triangle* ml = ByKey(60);     // 195: left of m
  RemoveTriangle(&tree_, root);
  EXPECT_EQ(tree_, m);
  EXPECT_EQ(m->left, l);
  EXPECT_EQ(m->right, r);
  EXPECT_EQ(l->right, ml);
  EXPECT_EQ(InOrder(), (std::vector<Triangle*>{l, ml, m, r}));
}

TEST_F(TreeTest, InsideIncludesTheBoundary) {
  Triangle* t = Make(P(0, 0), P(10, 0), P(0, 10));
  struct {
    double x, y;
    bool inside;
  } cases[] = {{1, 1, true},   {0, 0, true},     {10, 0, true},    {5, 5, true},
               {5, 0, true},   {0, 5, true},     {5.01, 5, false}, {-0.01, 1, false},
               {11, 0, false}, {3, -1e-9, false}};
  for (const auto& c : cases) {
    Point p{-1, c.x, c.y, nullptr, nullptr};
    EXPECT_EQ(InsideTriangle(t, &p), c.inside) << c.x << "," << c.y;
  }
}

TEST_F(TreeTest, FindEnclosingReturnsTheNodeBeforeItsSubtrees) {
  Point* a = P(10, 0);
  Point* b = P(10, 10);
  Triangle* west = Make(a, b, P(0, 5));   // key 20, the root
  Triangle* east = Make(a, b, P(20, 5));  // key 40, right of the root
  Point on_edge{-1, 10, 5, nullptr, nullptr};
  EXPECT_EQ(FindEnclosing(tree_, &on_edge), west);
  Point inside_east{-1, 15, 5, nullptr, nullptr};
  EXPECT_EQ(FindEnclosing(tree_, &inside_east), east);
  Point nowhere{-1, 50, 50, nullptr, nullptr};
  EXPECT_EQ(FindEnclosing(tree_, &nowhere), nullptr);
}

TEST_F(TreeTest, FindEnclosingComparesThePointWithTheKeySum) {
  // A root that holds nothing, with a triangle on each side that both hold
  // (10, 5): the point's x against the root's key picks the side.
  struct {
    double root_x;  // the root's vertices are at root_x - 10, root_x, root_x + 10
    bool right_first;
  } cases[] = {{0, true},          // key 0 < 10
               {10.0 / 3, false},  // key 10: not strictly greater
               {7, false}};        // key 21
  for (const auto& c : cases) {
    FreeTriangles(&tree_);
    Make(P(c.root_x - 10, 100), P(c.root_x, 100), P(c.root_x + 10, 110));
    Point* a = P(10, 0);
    Point* b = P(10, 10);
    Triangle* west = Make(a, b, P(-100, 5));  // key -80: left of the root
    Triangle* east = Make(a, b, P(20, 5));    // key 40: right of the root
    Point p{-1, 10, 5, nullptr, nullptr};
    EXPECT_EQ(FindEnclosing(tree_, &p), c.right_first ? east : west) << c.root_x;
  }
}

TEST(TreeWalks, MillionNodeSpinesDoNotOverflowTheStack) {
  // Spines as deep as the mesh, linked directly: one to the right (keys
  // rising), one to the left (keys falling).
  const size_t n = 1000000;
  for (bool right : {true, false}) {
    Point* points = nullptr;
    Point *a, *b, *c;
    AddPoint(&points, &a, 0, 0);
    AddPoint(&points, &b, 10, 0);
    AddPoint(&points, &c, 0, 10);
    TriangleTree tree = nullptr;
    Triangle* parent = nullptr;
    for (size_t i = 0; i < n; ++i) {
      // Each made alone, then re-keyed and hung on the spine.
      TriangleTree single = nullptr;
      Triangle* t;
      ASSERT_EQ(MakeTriangle(&single, &t, a, b, c), 0);
      t->key = right ? static_cast<double>(i) : static_cast<double>(n - i);
      if (parent == nullptr)
        tree = t;
      else
        (right ? parent->right : parent->left) = t;
      parent = t;
    }
    EXPECT_EQ(CountTriangles(tree), n);
    std::vector<Triangle*> flat(n);
    size_t count = 0;
    FlattenTriangles(tree, flat.data(), &count);
    ASSERT_EQ(count, n);
    bool ascending = true;
    for (size_t i = 1; i < n; ++i) ascending &= flat[i - 1]->key < flat[i]->key;
    EXPECT_TRUE(ascending);
    Point away{-1, 1e6, 1e6, nullptr, nullptr};
    EXPECT_EQ(FindEnclosing(tree, &away), nullptr);  // visits every node
    FreeTriangles(&tree);
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(a->triangles, nullptr);
    FreePoints(&points);
  }
}

// Freeing a tree empties the lists of its vertices and leaves those of
// another tree's triangles as they were, whichever is freed first, with
// shared vertices and a freed triangle's record waiting for reuse.
TEST(TreeFreeing, EachTreeTakesOnlyItsOwnReferences) {
  for (int order = 0; order < 2; ++order)
    for (bool gap : {false, true}) {
      Point* points = nullptr;
      std::vector<Point*> grid;
      for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j) {
          Point* p;
          ASSERT_EQ(AddPoint(&points, &p, 10.0 * i, 10.0 * j + (i % 3)), 0);
          grid.push_back(p);
        }
      TriangleTree trees[2] = {nullptr, nullptr};
      size_t made[2] = {0, 0};
      for (int i = 0; i + 1 < 30; ++i)
        for (int j = 0; j + 1 < 30; ++j) {
          Point* a = grid[i * 30 + j];
          Point* b = grid[(i + 1) * 30 + j];
          Point* c = grid[i * 30 + j + 1];
          int k = (i + j) % 2;
          Triangle* t;
          ASSERT_EQ(MakeTriangle(&trees[k], &t, a, b, c), 0);
          ASSERT_NE(t, nullptr);
          ++made[k];
        }
      if (gap) {  // a record on the free list
        Triangle* t = trees[0];
        RemoveTriangle(&trees[0], t);
        --made[0];
      }
      int first = order, second = 1 - order;
      FreeTriangles(&trees[first]);
      EXPECT_EQ(trees[first], nullptr);
      size_t left = 0;
      for (Point* p : grid)
        for (TriangleRef* r = p->triangles; r != nullptr; r = r->next) ++left;
      EXPECT_EQ(left, 3 * made[second]);
      EXPECT_EQ(CountTriangles(trees[second]), made[second]);
      FreeTriangles(&trees[second]);
      for (Point* p : grid) EXPECT_EQ(p->triangles, nullptr);
      // The pool starts afresh: a new tree is made and freed whole.
      TriangleTree again = nullptr;
      ASSERT_EQ(MakeTriangle(&again, nullptr, grid[0], grid[1], grid[30]), 0);
      FreeTriangles(&again);
      EXPECT_EQ(grid[0]->triangles, nullptr);
      FreePoints(&points);
    }
}

TEST_F(TreeTest, KeepingRunsOutOfMemoryChangingNothing) {
  // Each allocation fails in turn: KeepMarkedTriangles reports 1 and leaves
  // the tree, the vertex lists and the marks as they were. (The records
  // themselves come from blocks of the store's own, which operator new does
  // not hand out, so MakeTriangle's failure is not reached this way.)
  std::vector<Point*> row;
  for (int i = 0; i < 12; ++i) row.push_back(P(10.0 * i, (i % 2) * 10.0));
  for (int i = 0; i + 2 < 12; ++i) Make(row[i], row[i + 1], row[i + 2]);
  auto state = [&] {
    std::vector<std::vector<Triangle*>> s{InOrder()};
    for (Point* v : row) s.push_back(ListOf(v));
    std::vector<Triangle*> marked;
    for (Triangle* t : InOrder())
      if (t->flags & FLAG_MARK) marked.push_back(t);
    s.push_back(marked);
    return s;
  };
  std::vector<Triangle*> all = InOrder(), kept;
  for (size_t i = 0; i < all.size(); ++i)
    if (i % 3 != 1) {
      all[i]->flags |= FLAG_MARK;
      kept.push_back(all[i]);
    }
  auto before = state();
  long failures = FailEachAllocationInTurn([&] { return KeepMarkedTriangles(&tree_); },
                                           [&](long n) { ASSERT_EQ(state(), before) << n; });
  EXPECT_GT(failures, 0);
  EXPECT_EQ(InOrder(), kept);
  for (Triangle* t : kept) EXPECT_FALSE(t->flags & FLAG_MARK);
}
