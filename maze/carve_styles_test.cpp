// The carvings and braiding on the compact arrays of maze construction,
// taken from real meshes (the finished maze's neighbours) and from small
// hand-made ones.
#include "maze/carve_styles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/point_list.h"
#include "core/random.h"
#include "maze/carve.h"
#include "maze/maze.h"
#include "points/grids.h"
#include "testing/fault_injection.h"
#include "triangulation/triangle_tree.h"
#include "triangulation/triangulate.h"

namespace {

// A mesh's cells and neighbour indices, as maze construction hands them to
// the carvings.
struct Mesh {
  // Filled through their addresses by Build and released by the destructor, so a Mesh is handed on
  // by pointer or reference; a copy would release the same lists a second time.
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds = kDefaultBounds;
  FinishedMaze maze;
  ~Mesh() {
    // The triangles hold pointers to their vertices, so they go before the points do.
    FreeTriangles(&tree);
    FreePoints(&points);
  }
  size_t n() const { return maze.cells.size(); }
};

// Returns void with the mesh as an out parameter because a failing ASSERT_ leaves the function by
// a plain return; callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
void Build(const std::string& kind, Mesh* m) {
  Random random;
  // With a fixed seed the random points are the same in every run. The one generator serves
  // RandomGrid first and then CreateMaze, so the order of these calls is part of what fixes the
  // mesh.
  SeedRandom(&random, 8);
  testing::internal::CaptureStderr();
  if (kind == "uniform") UniformGrid(&m->points, &m->bounds, 10, 12);
  if (kind == "triangle") TriangleGrid(&m->points, &m->bounds, 9, 9);
  if (kind == "random") RandomGrid(&m->points, &m->bounds, 250, &random);
  ASSERT_EQ(Triangulate(&m->tree, m->points, m->bounds), 0);
  ASSERT_EQ(CreateMaze(m->tree, &random, MazeStyle{}, &m->maze), 0);
  testing::internal::GetCapturedStderr();
}

// Runs a carving in style (kSweep: CarvePassages) on fresh open bits.
int Carve(const Mesh& m, CarveStyle style, uint32_t seed, std::vector<uint8_t>* open, int32_t* root,
          Random* random = nullptr) {
  Random own;
  SeedRandom(&own, seed);
  // A generator from the caller is used in the state it is in, and seed then has no effect.
  if (random == nullptr) random = &own;
  open->assign(m.n(), 0);
  // The carvings take mutable records because CarvePassages writes flags and serials when it meets
  // a detached triangle. When a carving succeeds the records are untouched, so one const mesh can
  // serve many runs.
  Triangle** array = const_cast<Triangle**>(m.maze.cells.data());
  return style == CarveStyle::kSweep
             ? CarvePassages(array, m.n(), m.maze.neighbors.data(), open->data(), root, random)
             : CarveGrown(array, m.n(), m.maze.neighbors.data(), open->data(), style, root, random);
}

// The cells reached from cell 0 through open passages.
size_t Reached(const std::vector<int32_t>& neighbors, const std::vector<uint8_t>& open) {
  std::vector<uint8_t> seen(open.size(), 0);
  std::vector<int32_t> stack{0};
  // Cells are marked when pushed, not when popped, so a cell with several open ways in is still
  // counted once; cell 0 is the one count starts with.
  seen[0] = 1;
  size_t count = 1;
  while (!stack.empty()) {
    int32_t c = stack.back();
    stack.pop_back();
    for (int k = 0; k < 3; ++k) {
      int32_t j = neighbors[3 * c + k];
      // The test for j < 0 has to come before seen[j], since an edge on the boundary has no cell
      // to look up.
      if (!(open[c] & kOpenFlag[k]) || j < 0 || seen[j]) continue;
      seen[j] = 1;
      ++count;
      stack.push_back(j);
    }
  }
  return count;
}

// A dead end is a cell with exactly one passage; a cell with none does not count.
size_t DeadEnds(const std::vector<int32_t>& neighbors, const std::vector<uint8_t>& open) {
  size_t dead = 0;
  for (size_t i = 0; i < open.size(); ++i)
    dead += PassageCount(i, neighbors.data(), open.data()) == 1;
  return dead;
}

// Runs parallel to kStyleNames: the tests use one index for both and loop to 4, so a new style
// needs an entry in each and a new limit there.
const CarveStyle kAllStyles[] = {CarveStyle::kSweep, CarveStyle::kBacktrack, CarveStyle::kPrim,
                                 CarveStyle::kWilson};
const char* const kStyleNames[] = {"sweep", "backtrack", "prim", "wilson"};

}  // namespace

TEST(CarveStyles, EachGrowsASpanningTreeOfOpenPassages) {
  for (const char* kind : {"uniform", "triangle", "random"}) {
    Mesh m;
    ASSERT_NO_FATAL_FAILURE(Build(kind, &m));
    const std::vector<int32_t>& nb = m.maze.neighbors;
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE(std::string(kind) + ", " + kStyleNames[s]);
      std::vector<uint8_t> open;
      // Starts out of range, so that a carving that succeeds without setting the root fails the
      // checks below.
      int32_t root = -1;
      ASSERT_EQ(Carve(m, kAllStyles[s], 3, &open, &root), 0);
      EXPECT_GE(root, 0);
      EXPECT_LT(root, static_cast<int32_t>(m.n()));
      size_t passages = 0;
      for (size_t i = 0; i < m.n(); ++i)
        for (int k = 0; k < 3; ++k) {
          if (!(open[i] & kOpenFlag[k])) continue;
          int32_t j = nb[3 * i + k];
          ASSERT_GE(j, 0) << "a passage out of the mesh";
          bool back = false;
          // The same edge b must both lead back to i and be open; an open edge of j towards some
          // other cell does not count.
          for (int b = 0; b < 3; ++b)
            back |= nb[3 * j + b] == static_cast<int32_t>(i) && (open[j] & kOpenFlag[b]);
          EXPECT_TRUE(back) << "open on both sides";
          ++passages;
        }
      // Each passage is met from both its cells: 4 cells need 3 passages, which are counted 6
      // times. That number together with every cell being reached rules out loops.
      EXPECT_EQ(passages, 2 * (m.n() - 1)) << "a tree: one passage fewer than cells";
      EXPECT_EQ(Reached(nb, open), m.n());
      // The seed alone decides the passages.
      std::vector<uint8_t> again;
      int32_t root_again;
      ASSERT_EQ(Carve(m, kAllStyles[s], 3, &again, &root_again), 0);
      EXPECT_EQ(again, open);
      EXPECT_EQ(root_again, root);
      ASSERT_EQ(Carve(m, kAllStyles[s], 4, &again, &root_again), 0);
      EXPECT_NE(again, open) << "another seed, another maze";
    }
  }
}

TEST(CarveStyles, RefuseMeshesWithoutASpanningTree) {
  // Four cells by hand: a pair, and a pair or a lone cell apart.
  struct {
    const char* name;
    // Three entries a cell, -1 for no neighbour. The first case links 0 with 1 and 2 with 3; the
    // second chains 0, 1 and 2 and leaves cell 3 with no link at all.
    std::vector<int32_t> neighbors;
    const char* message;
  } cases[] = {
      {"two groups",
       {1, -1, -1, 0, -1, -1, 3, -1, -1, 2, -1, -1},
       "Maze cells fall into 2 separate groups\n"},
      {"a detached cell", {1, -1, -1, 0, 2, -1, -1, 1, -1, -1, -1, -1}, "Detached triangle"},
  };
  // The carvings take the links from the index array alone; the records need vertices because the
  // message for a detached triangle prints their coordinates.
  Point p[3] = {
      {0, 0, 0, nullptr, nullptr}, {1, 10, 0, nullptr, nullptr}, {2, 0, 10, nullptr, nullptr}};
  Triangle cells[4] = {};
  Triangle* array[4];
  for (int i = 0; i < 4; ++i) {
    for (int v = 0; v < 3; ++v) cells[i].vertex[v] = &p[v];
    array[i] = &cells[i];
  }
  for (const auto& c : cases)
    for (CarveStyle style : kAllStyles) {
      SCOPED_TRACE(c.name);
      std::vector<uint8_t> open(4, 0);
      int32_t root;
      Random random;
      SeedRandom(&random, 1);
      testing::internal::CaptureStderr();
      int result =
          style == CarveStyle::kSweep
              ? CarvePassages(array, 4, c.neighbors.data(), open.data(), &root, &random)
              : CarveGrown(array, 4, c.neighbors.data(), open.data(), style, &root, &random);
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(result, 1);
      // rfind from position 0 tests for a prefix, as the detached message goes on with
      // coordinates.
      EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
      // The sweep meets a detached cell only while visiting, when earlier cells may already have
      // opened passages. Separate groups are found before its first visit, and the other styles
      // check for both before they open anything.
      if (style != CarveStyle::kSweep || std::string(c.name) == "two groups") {
        EXPECT_EQ(open, std::vector<uint8_t>(4, 0)) << "nothing opened";
      }
    }
}

TEST(CarveStyles, PassageCountCountsOpenEdgesWithANeighbour) {
  const std::vector<int32_t> neighbors = {1, 2, -1, 0, -1, -1, 0, -1, -1};
  struct {
    uint8_t open0;
    int want;
  } cases[] = {
      {0, 0},
      {FLAG_OPEN0, 1},
      {FLAG_OPEN0 | FLAG_OPEN1, 2},
      {FLAG_OPEN0 | FLAG_OPEN1 | FLAG_OPEN2, 2},  // edge 2 has no neighbour
      {FLAG_OPEN2, 0},
  };
  for (const auto& c : cases) {
    // Only cell 0 has bits set, as the count reads the cell's own bits and never looks at the far
    // side.
    std::vector<uint8_t> open = {c.open0, 0, 0};
    EXPECT_EQ(PassageCount(0, neighbors.data(), open.data()), c.want) << int(c.open0);
  }
}

TEST(Braid, OpensTheShareOfTheDeadEndsAsked) {
  const double cases[] = {0, 0.25, 0.5, 1};
  for (const char* kind : {"uniform", "random"}) {
    Mesh m;
    ASSERT_NO_FATAL_FAILURE(Build(kind, &m));
    const std::vector<int32_t>& nb = m.maze.neighbors;
    for (double fraction : cases) {
      SCOPED_TRACE(std::string(kind) + ", " + std::to_string(fraction));
      std::vector<uint8_t> open;
      int32_t root;
      ASSERT_EQ(Carve(m, CarveStyle::kBacktrack, 5, &open, &root), 0);
      size_t before = DeadEnds(nb, open);
      std::vector<uint8_t> carved = open;
      Random random;
      SeedRandom(&random, 6);
      ASSERT_EQ(Braid(m.n(), nb.data(), open.data(), fraction, &random), 0);
      size_t after = DeadEnds(nb, open);
      // Rounded just as Braid does it, halves away from zero: 10 dead ends at 0.25 give 2.5 and so
      // a goal of 3.
      size_t goal = static_cast<size_t>(std::llround(fraction * static_cast<double>(before)));
      // Each opening removes one dead end, or two when it joins two; the
      // last may remove two where one was left to go. Dead ends walled in
      // by the boundary stay.
      size_t walled = 0;
      for (size_t i = 0; i < m.n(); ++i) {
        if (PassageCount(i, nb.data(), carved.data()) != 1) continue;
        bool closed = false;
        // closed means that some edge still shut has a cell behind it, which braiding could open.
        // It is judged on the maze before braiding.
        for (int k = 0; k < 3; ++k) closed |= !(carved[i] & kOpenFlag[k]) && nb[3 * i + k] >= 0;
        walled += !closed;
      }
      // With 20 dead ends, a goal of 10 and 2 walled in, at most 13 may be left.
      EXPECT_LE(after + goal, before + 1 + walled);
      if (fraction < 1) {
        EXPECT_GE(after + goal, before);
      }
      for (size_t i = 0; i < m.n(); ++i)
        EXPECT_EQ(open[i] & carved[i], carved[i]) << "braiding only opens";
      // A goal of 0 ends Braid's loop before its first opening, though the shuffle has drawn from
      // the generator by then.
      if (fraction == 0) {
        EXPECT_EQ(open, carved);
      }
      if (fraction == 1) {
        for (size_t i = 0; i < m.n(); ++i) {
          if (PassageCount(i, nb.data(), open.data()) != 1) continue;
          for (int k = 0; k < 3; ++k)
            EXPECT_TRUE((open[i] & kOpenFlag[k]) || nb[3 * i + k] < 0)
                << "a dead end left with a wall to open, cell " << i;
        }
      }
    }
  }
}

TEST(CarveStyles, RunOutOfMemoryCleanly) {
  // Each allocation fails in turn: the carving fails having opened nothing,
  // braiding having opened or drawn nothing, and once they have the memory
  // they carve what they carve without a limit.
  Mesh m;
  ASSERT_NO_FATAL_FAILURE(Build("random", &m));
  const std::vector<int32_t>& nb = m.maze.neighbors;
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(kStyleNames[s]);
    std::vector<uint8_t> want, open;
    int32_t want_root, root;
    ASSERT_EQ(Carve(m, kAllStyles[s], 9, &want, &want_root), 0);
    Triangle** array = const_cast<Triangle**>(m.maze.cells.data());
    // Sized before the allocations start to fail and not cleared between attempts, so a bit left
    // behind by a failed attempt shows up in the check after it.
    open.assign(m.n(), 0);
    long failures = FailEachAllocationInTurn(
        [&] {
          Random random;
          // Seeded anew at each attempt, so that the one that succeeds draws the same sequence as
          // the run without a limit.
          SeedRandom(&random, 9);
          return kAllStyles[s] == CarveStyle::kSweep
                     ? CarvePassages(array, m.n(), nb.data(), open.data(), &root, &random)
                     : CarveGrown(array, m.n(), nb.data(), open.data(), kAllStyles[s], &root,
                                  &random);
        },
        [&](long n) { ASSERT_EQ(open, std::vector<uint8_t>(m.n(), 0)) << "allocation " << n; });
    // Without a single failure the check in the callback would never have run and the test would
    // prove nothing.
    EXPECT_GT(failures, 0);
    EXPECT_EQ(open, want);
    EXPECT_EQ(root, want_root);
  }

  std::vector<uint8_t> carved;
  int32_t root;
  ASSERT_EQ(Carve(m, CarveStyle::kSweep, 9, &carved, &root), 0);
  std::vector<uint8_t> want = carved, open = carved;
  Random want_random;
  SeedRandom(&want_random, 2);
  ASSERT_EQ(Braid(m.n(), nb.data(), want.data(), 0.5, &want_random), 0);
  // Kept outside the attempt, so that its state can be compared after each failure and at the end.
  Random random;
  long failures = FailEachAllocationInTurn(
      [&] {
        SeedRandom(&random, 2);
        return Braid(m.n(), nb.data(), open.data(), 0.5, &random);
      },
      [&](long n) {
        ASSERT_EQ(open, carved) << "allocation " << n;
        // A generator seeded alike and never drawn from: equal states show that the failed attempt
        // drew nothing.
        Random unread;
        SeedRandom(&unread, 2);
        EXPECT_EQ(random.state, unread.state) << "allocation " << n;
      });
  EXPECT_GT(failures, 0);
  EXPECT_EQ(open, want);
  EXPECT_EQ(random.state, want_random.state);
}
