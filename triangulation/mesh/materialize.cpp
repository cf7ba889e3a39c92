#include "triangulation/mesh/materialize.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "triangulation/big_block.h"
#include "triangulation/triangle_tree.h"

namespace {

// What the store needs of a living triangle, copied out so that the mesh can
// be freed before the store's records are made.
struct Survivor {
  union {
    Point* first;      // vertex 0, until the record is made
    Triangle* record;  // then the store's record, or none
  };
  Point* vertex[2];  // vertices 1 and 2
  int32_t serial;
  uint64_t seq;
  uint64_t prio;
};

// While the store's records are made, neighbor[2] leads from a record to
// its survivor.
const Survivor* SurvivorOf(const Triangle* r) {
  return reinterpret_cast<const Survivor*>(r->neighbor[2]);
}

// The store's records made so far, freed again unless handed over: when
// memory runs out before the tree is built, none is left behind.
class MadeRecords {
 public:
  explicit MadeRecords(std::vector<Survivor>* kept) : kept_(kept) {}
  MadeRecords(const MadeRecords&) = delete;
  MadeRecords& operator=(const MadeRecords&) = delete;
  ~MadeRecords() {
    for (size_t i = 0; i < made_; ++i) {
      Triangle* r = (*kept_)[i].record;
      if (r == nullptr) continue;
      TriangleTree single = r;  // each record is a tree of its own until handed over
      RemoveTriangle(&single, r);
    }
  }

  void Add() { ++made_; }  // the next survivor has its record (or none)
  void HandOver() { made_ = 0; }

 private:
  std::vector<Survivor>* kept_;
  size_t made_ = 0;
};

}  // namespace

void MeshMaterialize(Mesh* m, Point* const corners[4], Point* points, TriangleTree* tree) {
  FreeMeshBookkeeping(m);  // memory for the copies below
  std::vector<Survivor> kept;
  kept.reserve(m->order.size);
  RunsForEach(&m->order, [&](const Triangle* t, uint64_t seq, uint64_t prio) {
    bool cornered = false;
    for (int i = 0; i < 4; ++i) cornered |= corners[i] != nullptr && HasVertex(t, corners[i]);
    if (cornered) return;
    kept.emplace_back();  // filled in place (a copy would stall, see MeshMake)
    Survivor& s = kept.back();
    s.first = t->vertex[0];
    s.vertex[0] = t->vertex[1];
    s.vertex[1] = t->vertex[2];
    s.serial = t->serial;
    s.seq = seq;
    s.prio = prio;
  });
  // The mesh and the store's records are not needed at once: the arena's
  // blocks, cleared by the kernel already, take the records.
  BlockReuse reuse;
  FreeMesh(m);

  // The vertex lists are made anew from the references grouped by vertex
  // (survivor number * 3 + vertex slot): the lists MakeTriangle leaves run
  // in reverse tree order, and walking them to reorder would wait on every
  // link. Allocated before any record, so that running out of memory leaves
  // no list half made.
  if (kept.size() > UINT32_MAX / 3) throw std::bad_alloc();
  size_t n = 0;
  for (const Point* p = points; p != nullptr; p = p->next) ++n;
  std::vector<uint32_t> first(n + 1, 0);
  for (const Survivor& s : kept)
    for (const Point* v : {s.first, s.vertex[0], s.vertex[1]})
      ++first[static_cast<size_t>(v->index) + 1];
  for (size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  std::vector<uint32_t> by_vertex(first[n]);
  std::vector<uint32_t> fill(first.begin(), first.end() - 1);

  // The records are made in the tree's order, so that the walks over the
  // finished tree run through memory in order.
  MadeRecords made(&kept);
  for (size_t i = 0; i < kept.size(); ++i) {
    Survivor& s = kept[i];
    Point* v[3] = {s.first, s.vertex[0], s.vertex[1]};
    TriangleTree single = nullptr;
    Triangle* r = nullptr;
    if (MakeTriangle(&single, &r, v[0], v[1], v[2]) != 0) throw std::bad_alloc();
    s.record = r;  // none when refused, which cannot happen: the mesh made it alike
    made.Add();
    if (r == nullptr) continue;
    r->serial = s.serial;
    r->neighbor[2] = reinterpret_cast<Triangle*>(&s);
    for (uint32_t k = 0; k < 3; ++k)
      by_vertex[fill[static_cast<size_t>(v[k]->index)]++] = static_cast<uint32_t>(3 * i) + k;
  }
  // Each list newest first, as the store keeps them.
  auto seq_of = [&](size_t j) { return kept[by_vertex[j] / 3].seq; };
  for (Point* p = points; p != nullptr; p = p->next) {
    size_t begin = first[static_cast<size_t>(p->index)];
    size_t end = fill[static_cast<size_t>(p->index)];
    for (size_t a = begin + 1; a < end; ++a)  // a handful each: insertion sort
      for (size_t b = a; b > begin && seq_of(b) > seq_of(b - 1); --b)
        std::swap(by_vertex[b], by_vertex[b - 1]);
    TriangleRef* head = nullptr;
    for (size_t e = end; e-- > begin;) {
      uint32_t slot = by_vertex[e];
      TriangleRef* ref = ReferenceOf(kept[slot / 3].record, static_cast<int>(slot % 3));
      ref->next = head;
      head = ref;
    }
    p->triangles = head;
  }

  // The unbalanced tree is the Cartesian tree of the priorities over the
  // order. Its right spine under construction is the stack, with parent
  // links in the records' neighbor[1], so nothing is allocated.
  made.HandOver();
  Triangle* root = nullptr;
  Triangle* last = nullptr;
  for (const Survivor& s : kept) {
    Triangle* r = s.record;
    if (r == nullptr) continue;
    Triangle* below = nullptr;
    Triangle* up = last;
    while (up != nullptr && SurvivorOf(up)->prio > s.prio) {
      below = up;
      up = up->neighbor[1];
    }
    r->left = below;
    if (below != nullptr) below->neighbor[1] = r;
    r->neighbor[1] = up;
    if (up != nullptr)
      up->right = r;
    else
      root = r;
    last = r;
  }
  for (const Survivor& s : kept)
    if (s.record != nullptr) s.record->neighbor[1] = s.record->neighbor[2] = nullptr;
  *tree = root;
}
