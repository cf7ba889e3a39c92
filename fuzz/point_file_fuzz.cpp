// Fuzzes the point-file reader on arbitrary bytes and compares every point
// it adds, and the widened rectangle, with the file's reading rule applied
// to the same bytes in memory: maximal runs of "0123456789.-+eE" (NUL is a
// separator) cut at 255 characters, paired x then y, converted with atof,
// non-finite pairs skipped, a final unpaired number ignored.
//
// An input whose first byte has its top bit set is preceded by up to 128 KiB
// of spaces (the count comes from the first two bytes), so that short inputs
// also meet the reader's buffer refills at every offset.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/point_list.h"
#include "fuzz/fuzz_support.h"
#include "points/point_file.h"

namespace {

constexpr size_t kMaxNumber = 255;

bool InNumberSet(int c) { return c > 0 && std::strchr("0123456789.-+eE", c) != nullptr; }

struct Xy {
  double x, y;
};

std::vector<Xy> ReadPairs(const std::string& text) {
  std::vector<Xy> pairs;
  size_t pos = 0;
  auto next = [&]() -> int {
    return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : EOF;
  };
  int c = next();
  while (c != EOF) {
    std::string number[2];
    bool complete = true;
    for (std::string& n : number) {
      while (c != EOF && !InNumberSet(c)) c = next();
      if (c == EOF) {
        complete = false;
        break;
      }
      do {
        n += static_cast<char>(c);
        c = next();
      } while (InNumberSet(c) && n.size() < kMaxNumber);
    }
    if (!complete) break;
    double x = std::atof(number[0].c_str());
    double y = std::atof(number[1].c_str());
    if (std::isfinite(x) && std::isfinite(y)) pairs.push_back({x, y});
    if (c == EOF) break;
    c = next();
  }
  return pairs;
}

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

[[noreturn]] void Fail(const char* what) { FuzzFail("point_file_fuzz", what); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KeepReportStream();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  if (size >= 2 && data[0] >= 0x80) {
    size_t pad = ((data[0] - 0x80) * 256u + data[1]) * 4u;
    text.assign(pad, ' ');
    text.append(reinterpret_cast<const char*>(data) + 2, size - 2);
  } else {
    text.assign(reinterpret_cast<const char*>(data), size);
  }
  const std::string path = std::string(ScratchDir()) + "/points.txt";
  WriteBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());

  Point* points = nullptr;
  Bounds bounds = kDefaultBounds;
  if (LoadGrid(&points, &bounds, path.c_str()) != 0) Fail("LoadGrid failed on a readable file");

  std::vector<Xy> expected = ReadPairs(text);
  Bounds widened = kDefaultBounds;
  for (const Xy& p : expected) {
    if (p.x < widened.minx) widened.minx = p.x;
    if (p.x > widened.maxx) widened.maxx = p.x;
    if (p.y < widened.miny) widened.miny = p.y;
    if (p.y > widened.maxy) widened.maxy = p.y;
  }
  // The list runs newest first.
  size_t k = expected.size();
  for (const Point* p = points; p != nullptr; p = p->next) {
    if (k == 0) Fail("more points than pairs");
    --k;
    if (!Same(p->x, expected[k].x) || !Same(p->y, expected[k].y)) Fail("point differs");
    if (p->triangles != nullptr) Fail("new point carries triangles");
  }
  if (k != 0) Fail("fewer points than pairs");
  if (!Same(bounds.minx, widened.minx) || !Same(bounds.miny, widened.miny) ||
      !Same(bounds.maxx, widened.maxx) || !Same(bounds.maxy, widened.maxy))
    Fail("rectangle not widened to the points");
  FreePoints(&points);
  return 0;
}
