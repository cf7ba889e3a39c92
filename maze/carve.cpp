#include "maze/carve.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/parallel.h"
#include "core/random.h"

namespace {

// Union-find over cell indices. A root holds minus the size of its
// component, any other cell its parent. The carving's rule hangs T's
// component under N's at every merge, and which cell ends at the top is what
// it reports; here the smaller component goes under the larger whatever the
// rule says, so that paths stay short, and each root's label holds the cell
// the rule would have at the top. Which cells are connected and every label
// are the same either way.
struct Forest {
  std::vector<int32_t> up;
  std::vector<int32_t> label;  // read at roots only
};

// All singletons, each its own label. May throw bad_alloc.
void Plant(Forest* f, size_t n) {
  f->up.assign(n, -1);
  f->label.resize(n);
  for (size_t i = 0; i < n; ++i) f->label[i] = static_cast<int32_t>(i);
}

// The root of i's component; every cell on the way is hung straight under
// it. Compressing changes only the shape of the forest, never which cells
// are connected.
int32_t Find(int32_t* up, int32_t i) {
  int32_t r = up[i];
  if (r < 0) return i;
  if (up[r] < 0) return r;
  while (up[r] >= 0) r = up[r];
  while (up[i] != r) {
    int32_t next = up[i];
    up[i] = r;
    i = next;
  }
  return r;
}

// Merges the components of the roots t and n (t != n) as the rule hangs t
// under n: the merged component carries n's label.
void Join(Forest* f, int32_t t, int32_t n) {
  int32_t* up = f->up.data();
  int32_t t_size = -up[t], n_size = -up[n];
  int32_t top = t_size > n_size ? t : n;
  int32_t below = top == t ? n : t;
  up[top] = -(t_size + n_size);
  up[below] = top;
  f->label[top] = f->label[n];
}

bool HasNeighbor(const int32_t* neighbors, size_t i) {
  const int32_t* nb = &neighbors[3 * i];
  return nb[0] >= 0 || nb[1] >= 0 || nb[2] >= 0;
}

// Counts the groups of triangles that neighbour links join, taking a link as
// joining both ends (in overlapping meshes a link can run one way only, and
// carving merges along it all the same). Carving cannot finish when there
// is more than one group. May throw bad_alloc.
size_t CountGroups(const int32_t* neighbors, size_t n) {
  std::vector<int32_t> up(n, -1);
  size_t groups = n;
  for (size_t i = 0; i < 3 * n; ++i) {
    int32_t j = neighbors[i];
    if (j < 0) continue;
    // A link back from a later cell joins the two when that cell's turn comes.
    int32_t self = static_cast<int32_t>(i / 3);
    const int32_t* back = &neighbors[3 * static_cast<size_t>(j)];
    if (j > self && (back[0] == self || back[1] == self || back[2] == self)) continue;
    int32_t a = Find(up.data(), self);
    int32_t b = Find(up.data(), j);
    if (a == b) continue;
    if (up[a] < up[b]) std::swap(a, b);  // b's component is the larger
    up[b] += up[a];
    up[a] = b;
    --groups;
  }
  return groups;
}

// Below this many cells the survey does not get a thread.
constexpr size_t kSurveyBeside = 65536;

// What a mesh is found to be before carving can be trusted to end: a cell
// without neighbours, else the number of groups; counted on a thread of its
// own while the first shuffle is drawn, since neither needs the other.
struct Survey {
  const int32_t* neighbors;
  size_t n;
  bool detached = false;
  size_t groups = 1;
  bool exhausted = false;  // memory ran out while counting

  void Run() {
    for (size_t i = 0; i < n && !detached; ++i) detached = !HasNeighbor(neighbors, i);
    if (detached) return;
    try {
      groups = CountGroups(neighbors, n);
    } catch (const std::bad_alloc&) {
      exhausted = true;
    }
  }
};

void ReportDetached(const Triangle* t) {
  std::fprintf(MessageStream(), "Detached triangle (%g, %g), (%g, %g), (%g, %g)\n", t->vertex[0]->x,
               t->vertex[0]->y, t->vertex[1]->x, t->vertex[1]->y, t->vertex[2]->x, t->vertex[2]->y);
}

// A position below n for a value of the source. The source gives at most
// 32767, so on all but the smallest meshes the remainder is the value itself
// and the division, which would dominate the shuffle, is skipped.
size_t Below(int value, size_t n) {
  size_t r = static_cast<size_t>(value);
  return r < n ? r : r % n;
}

// Swaps 4 n pairs of positions below n, each pair two distinct positions.
void Shuffle(std::vector<int32_t>* order, Random* random) {
  size_t n = order->size();
  int32_t* o = order->data();
  for (size_t s = 0; s < 4 * n; ++s) {
    int first, second;
    NextRandomPair(random, &first, &second);
    size_t a = Below(first, n), b = Below(second, n);
    while (b == a) b = Below(NextRandom(random), n);
    std::swap(o[a], o[b]);
  }
}

// One visit of every cell in order: each tries up to three random edges and
// opens the first that leads to another component. Returns the number of
// merges, or -1 after reporting a cell with no neighbour.
long VisitAll(Triangle** array, const int32_t* neighbors, const std::vector<int32_t>& order,
              Forest* f, uint8_t* open, Random* random) {
  int32_t* up = f->up.data();
  long merges = 0;
  for (int32_t ti : order) {
    const int32_t* nb = &neighbors[3 * static_cast<size_t>(ti)];
    if (!HasNeighbor(neighbors, static_cast<size_t>(ti))) {
      ReportDetached(array[ti]);
      return -1;
    }
    // Only a merge moves a root, and a merge ends the attempts.
    int32_t root_t = Find(up, ti);
    for (int attempt = 0; attempt < 3; ++attempt) {
      int k = NextRandom(random) % 3;
      while (nb[k] < 0) k = NextRandom(random) % 3;
      int32_t ni = nb[k];
      int32_t root_n = Find(up, ni);
      if (root_t == root_n) continue;
      Join(f, root_t, root_n);
      ++merges;
      open[ti] |= kOpenFlag[k];
      // The first of N's edges that leads back opens too: of the bits
      // kOpenFlag[m] for the edges m that do, the lowest.
      const int32_t* back = &neighbors[3 * static_cast<size_t>(ni)];
      unsigned leading_back = (back[0] == ti ? kOpenFlag[0] : 0u) |
                              (back[1] == ti ? kOpenFlag[1] : 0u) |
                              (back[2] == ti ? kOpenFlag[2] : 0u);
      open[ni] |= static_cast<uint8_t>(leading_back & (0u - leading_back));
      break;
    }
  }
  return merges;
}

int Carve(Triangle** array, size_t n, const int32_t* neighbors, uint8_t* open, int32_t* root,
          Random* source) {
  // Indices are 32-bit, as the serial field is.
  if (n > static_cast<size_t>(INT32_MAX)) return 1;
  Forest f;
  Plant(&f, n);
  std::vector<int32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<int32_t>(i);

  // The generator's state stays in a register through the tens of millions
  // of draws; it is handed back once carving has begun for good.
  Random random = *source;
  Survey survey{neighbors, n};
  unsigned parts = PartCount(n, kSurveyBeside) > 1 ? 2 : 1;
  RunParts(parts, [&](unsigned p) {
    if (p == 1 || parts == 1) survey.Run();
    if (p == 0) Shuffle(&order, &random);
  });
  if (survey.exhausted) return 1;
  if (!survey.detached && survey.groups > 1) {
    std::fprintf(MessageStream(), "Maze cells fall into %zu separate groups\n", survey.groups);
    return 1;
  }

  size_t components = n;
  int result = 0;
  for (bool first = true; components > 1; first = false) {
    if (!first) Shuffle(&order, &random);
    long merges = VisitAll(array, neighbors, order, &f, open, &random);
    if (merges < 0) {
      result = 1;
      break;
    }
    components -= static_cast<size_t>(merges);
  }
  *source = random;
  if (result == 0) {
    *root = f.label[Find(f.up.data(), 0)];
    return 0;
  }
  for (size_t i = 0; i < n; ++i) {
    Triangle* t = array[i];
    t->flags |= open[i];
    t->serial = f.label[Find(f.up.data(), static_cast<int32_t>(i))];
  }
  return result;
}

}  // namespace

int CheckSpannable(Triangle** array, size_t n, const int32_t* neighbors) {
  Survey survey{neighbors, n};
  survey.Run();
  if (survey.exhausted) return 1;
  if (survey.detached) {
    for (size_t i = 0; i < n; ++i)
      if (!HasNeighbor(neighbors, i)) {
        ReportDetached(array[i]);
        break;
      }
    return 1;
  }
  if (survey.groups > 1) {
    std::fprintf(MessageStream(), "Maze cells fall into %zu separate groups\n", survey.groups);
    return 1;
  }
  return 0;
}

int CarvePassages(Triangle** array, size_t n, const int32_t* neighbors, uint8_t* open,
                  int32_t* root, Random* random) {
  try {
    return Carve(array, n, neighbors, open, root, random);
  } catch (const std::bad_alloc&) {
    return 1;
  }
}
