// Fuzzes the insertion over the mesh store (Triangulate) against the one over
// the tree store (TriangulateReference) on arbitrary point files: the same result, the same
// messages, the same tree (shape and order) and the same per-vertex triangle lists, since all of
// these decide the maze, and the same counts of points dropped near a vertex, which decide the
// warning about them. The first four bytes move the sides of the rectangle as in pipeline_fuzz;
// the rest is the point file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/point_list.h"
#include "fuzz/fuzz_support.h"
#include "points/point_file.h"
#include "triangulation/mesh/mesh_counts.h"
#include "triangulation/reference_delaunay.h"
#include "triangulation/triangle_tree.h"
#include "triangulation/triangulate.h"

namespace {

// The straightforward insertion is quadratic in the number of points.
constexpr size_t kMaxPoints = 300;
constexpr size_t kHeaderBytes = 4;

[[noreturn]] void Fail(const char* what) { FuzzFail("triangulate_fuzz", what); }

using Triangulation = int (*)(TriangleTree*, Point*, const Bounds&);

// The points each insertion dropped near a vertex, from the last run.
NearDrops mesh_dropped, plain_dropped;

int MeshCounted(TriangleTree* tree, Point* points, const Bounds& bounds) {
  MeshStats stats;
  int result = TriangulateMeasured(tree, points, bounds, nullptr, &stats);
  mesh_dropped = stats.dropped;
  return result;
}

int PlainCounted(TriangleTree* tree, Point* points, const Bounds& bounds) {
  return TriangulateReferenceCounted(tree, points, bounds, nullptr, 0, &plain_dropped);
}

// Runs one triangulation with standard error going to a file; returns what
// it printed.
std::string Capture(Triangulation triangulate, TriangleTree* tree, Point* points,
                    const Bounds& bounds, int* result) {
  const std::string path = std::string(ScratchDir()) + "/stderr.txt";
  std::fflush(stderr);
  int saved = dup(2);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) Fail("cannot capture standard error");
  dup2(fd, 2);
  close(fd);
  *result = triangulate(tree, points, bounds);
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
  } else {
    close(2);  // it was closed before (-close_fd_mask)
  }
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The tree in pre-order with a marker for every missing child, triangles
// written as their vertices' places in the point list and their fields;
// then, for every point, its triangle list as pre-order numbers.
struct Picture {
  std::vector<double> words;
};

Picture Describe(TriangleTree tree, Point* points) {
  std::unordered_map<const Point*, double> place;
  double k = 0;
  for (const Point* p = points; p != nullptr; p = p->next) place[p] = k++;
  std::unordered_map<const Triangle*, double> number;
  Picture picture;
  std::vector<const Triangle*> stack{tree};
  while (!stack.empty()) {
    const Triangle* t = stack.back();
    stack.pop_back();
    if (t == nullptr) {
      picture.words.push_back(-1);
      continue;
    }
    number[t] = static_cast<double>(number.size());
    for (const Point* v : t->vertex) {
      auto it = place.find(v);
      if (it == place.end()) Fail("a triangle uses a point that is not an input");
      picture.words.push_back(it->second);
    }
    picture.words.insert(picture.words.end(),
                         {t->key, t->cx, t->cy, t->r2, static_cast<double>(t->serial),
                          static_cast<double>(t->flags)});
    stack.push_back(t->right);
    stack.push_back(t->left);
  }
  for (const Point* p = points; p != nullptr; p = p->next) {
    picture.words.push_back(-2);
    for (const TriangleRef* r = p->triangles; r != nullptr; r = r->next) {
      auto it = number.find(r->triangle);
      if (it == number.end()) Fail("a vertex lists a triangle that is not in the tree");
      picture.words.push_back(it->second);
    }
  }
  return picture;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KeepReportStream();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  Bounds bounds = BoundsFromBytes(data);
  const std::string path = std::string(ScratchDir()) + "/points.txt";
  WriteBytes(path, data + kHeaderBytes, size - kHeaderBytes);

  Point* mesh_points = nullptr;
  Point* plain_points = nullptr;
  Bounds mesh_bounds = bounds, plain_bounds = bounds;
  if (LoadGrid(&mesh_points, &mesh_bounds, path.c_str()) != 0 ||
      LoadGrid(&plain_points, &plain_bounds, path.c_str()) != 0)
    Fail("LoadGrid failed on a readable file");
  size_t count = 0;
  for (const Point* p = mesh_points; p != nullptr; p = p->next) ++count;
  if (count <= kMaxPoints) {
    TriangleTree mesh = nullptr, plain = nullptr;
    int mesh_result = 0, plain_result = 0;
    std::string mesh_err = Capture(MeshCounted, &mesh, mesh_points, mesh_bounds, &mesh_result);
    std::string plain_err =
        Capture(PlainCounted, &plain, plain_points, plain_bounds, &plain_result);
    if (mesh_result != plain_result) Fail("results differ");
    if (mesh_err != plain_err) Fail("messages differ");
    if (mesh_dropped.near != plain_dropped.near || mesh_dropped.copies != plain_dropped.copies)
      Fail("counts of points dropped near a vertex differ");
    Picture a = Describe(mesh, mesh_points), b = Describe(plain, plain_points);
    if (a.words.size() != b.words.size()) Fail("trees or vertex lists differ in size");
    for (size_t i = 0; i < a.words.size(); ++i)
      if (!Same(a.words[i], b.words[i])) Fail("trees or vertex lists differ");
    FreeTriangles(&mesh);
    FreeTriangles(&plain);
  }
  FreePoints(&mesh_points);
  FreePoints(&plain_points);
  return 0;
}
