/*
 * Turns the point sources named on a command line into calls of the generators and the file
 * reader. A letter is looked up in a table, whose adapter converts the source's texts to counts or
 * passes on a path. All sources in a run share one list, one rectangle and one random stream, so
 * their order affects the result. A failure is reported and remembered, but does not stop the
 * sources after it.
 */
#include "points/point_sources.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "points/fill.h"
#include "points/grids.h"
#include "points/point_file.h"

namespace {

// A grid of two counts: columns and rows, rings and divisions, ...
template <int (*Grid)(Point**, Bounds*, int, int)>
int TwoCounts(const PointSource& s, const SourceScope& at) {
  // Both texts must be set, since each is parsed as a number. The generator is a template
  // argument, so each instance fits the table's plain function pointer.
  return Grid(at.points, at.bounds, ToCount(s.first), ToCount(s.second));
}

int RandomPoints(const PointSource& s, const SourceScope& at) {
  return RandomGrid(at.points, at.bounds, ToCount(s.first), at.random);
}

int FillPoints(const PointSource& s, const SourceScope& at) {
  const ShapeArea* shape = at.shape;
  // A positive reckoned count wins, and the text is then not read. Without a shape, both shape
  // pointers are null.
  return FillGrid(at.points, at.bounds, s.count > 0 ? s.count : ToFillCount(s.first),
                  shape ? &shape->outline : nullptr, shape ? &shape->index : nullptr, at.random);
}

int PointFile(const PointSource& s, const SourceScope& at) {
  return LoadGrid(at.points, at.bounds, s.first);
}

const PointSourceKind kSources[] = {
    {'i', "LoadGrid", true, PointFile},
    {'u', "UniformGrid", false, TwoCounts<UniformGrid>},
    {'t', "TriangleGrid", false, TwoCounts<TriangleGrid>},
    {'b', "BlobGrid", false, TwoCounts<BlobGrid>},
    {'c', "CircularGrid", false, TwoCounts<CircularGrid>},
    {'s', "SpiralGrid", false, TwoCounts<SpiralGrid>},
    {'r', "RandomGrid", false, RandomPoints},
    {'f', "FillGrid", false, FillPoints},
};

}  // namespace

// The pointer leads into a constant table, so it stays valid and must not be freed.
const PointSourceKind* FindPointSource(char letter) {
  for (const PointSourceKind& kind : kSources)
    if (kind.letter == letter) return &kind;
  return nullptr;
}

int RunPointSources(const std::vector<PointSource>& sources, Random* random, Point** points,
                    Bounds* bounds, const ShapeArea* shape, std::vector<size_t>* failed,
                    std::vector<FillRun>* fills) {
  const SourceScope scope{points, bounds, random, shape};
  int result = 0;
  for (size_t k = 0; k < sources.size(); ++k) {
    const PointSource& s = sources[k];
    const PointSourceKind* kind = FindPointSource(s.letter);
    // An unknown letter is passed over and does not count as a failure.
    if (kind == nullptr) continue;
    const Point* older = *points;
    int failure = kind->run(s, scope);
    // Comes before the failure check, so a fill that fails after adding some points is still
    // recorded. One that added none gets no entry.
    if (fills != nullptr && s.letter == 'f' && *points != older) fills->push_back({*points, older});
    if (failure == 0) continue;
    if (failed != nullptr) failed->push_back(k);
    if (kind->reads_file)
      std::fprintf(MessageStream(), "%s(\"%s\") failed\n", kind->name, s.first);
    else
      std::fprintf(MessageStream(), "%s() failed\n", kind->name);
    result = 1;
  }
  return result;
}

int ToCount(const char* text) {
  // Text without leading digits reads as 0, which the grids refuse; "12abc" reads as 12.
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool IsFillCount(const char* text) {
  // Keeps out forms strtod would accept, such as "inf", "0x10" or leading spaces.
  if (std::strspn(text, "0123456789+-.eE") != std::strlen(text) || *text == '\0') return false;
  char* end;
  double value = std::strtod(text, &end);
  // "2.5e5" passes and "2.5" does not. The last test wants a digit right after any sign, which
  // refuses ".5e1" although it equals 5.
  return *end == '\0' && std::isfinite(value) && value == std::floor(value) &&
         std::strpbrk(text, "0123456789") == text + std::strspn(text, "+-");
}

int ToFillCount(const char* text) {
  double value = std::strtod(text, nullptr);
  // Limits are applied while the value is still a double, because converting one outside int's
  // range is undefined: 3e9 becomes INT_MAX.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}
