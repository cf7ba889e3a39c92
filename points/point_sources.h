// The point sources, one table: each source's letter on the command line
// (f for --fill), the name its failure line gives, and how it is run. The
// option parser records the sources a command line names, in their order;
// RunPointSources runs them.
#pragma once

#include <vector>

#include "core/random.h"
#include "core/records.h"
#include "shapes/outline.h"

// A point source as the command line names it.
struct PointSource {
  char letter;                   // b, c, s, t, u, r or i; f for --fill
  const char* first;             // its first value
  const char* second = nullptr;  // its second value, for the two-value sources
  int count = 0;  // a fill's count reckoned from cells (--cells), in place of first's; 0 for none
};

// What a source adds to and draws from.
struct SourceScope {
  Point** points;
  Bounds* bounds;          // as the sources before it left the rectangle
  Random* random;          // random points and the fill draw from it
  const ShapeArea* shape;  // the fitted --shape the fill spreads over; none for the rectangle
};

struct PointSourceKind {
  char letter;
  const char* name;  // its failure line: "BlobGrid() failed"
  bool reads_file;   // its value names a file of points, which the failure line quotes
  int (*run)(const PointSource& source, const SourceScope& scope);  // 0, or non-zero on failure
};

// The source of the letter; none for a letter that names no source.
const PointSourceKind* FindPointSource(char letter);

// The points one fill added: the list from newest up to, not including,
// older (the list's head before the fill ran).
struct FillRun {
  Point* newest;
  const Point* older;
};

// Runs the sources in order, each adding to *points and seeing *bounds as
// the sources before it left them; random points are drawn from random;
// --fill spreads its points over shape (the fitted --shape), or over the
// rectangle when none. A failing source prints its "...() failed" line on
// the messages stream and the next one runs; failed (may be none) gets the
// places in sources of those that failed, in order; fills (may be none)
// the points each --fill added. Returns 0, or 1 when any source failed.
int RunPointSources(const std::vector<PointSource>& sources, Random* random, Point** points,
                    Bounds* bounds, const ShapeArea* shape = nullptr,
                    std::vector<size_t>* failed = nullptr, std::vector<FillRun>* fills = nullptr);

// A count as the point sources read it: decimal, saturated to the range of
// int (atoi's reading otherwise).
int ToCount(const char* text);

// Whether text is a count --fill reads: a whole number, perhaps written
// with an exponent (1e6, 2.5e5); a sign is allowed.
bool IsFillCount(const char* text);

// The count of --fill, which IsFillCount accepts, saturated to the range
// of int.
int ToFillCount(const char* text);
