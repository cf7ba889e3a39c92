/*
 * Supplies the parts of the insertion that do not depend on the store: the starting rectangle, the
 * choice of edge to split, and the reporting of dropped points. Per-point messages pass through
 * one gate that counts them and may leave them out, then go to the held text or the message
 * stream. Near drops are only tallied as they happen, and the tally decides at the end whether one
 * warning is due.
 */
#include "triangulation/insertion.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/messages.h"
#include "core/progress.h"

Bounds OuterRectangle(const Bounds& bounds) {
  return {bounds.minx - kOuterMargin, bounds.miny - kOuterMargin, bounds.maxx + kOuterMargin,
          bounds.maxy + kOuterMargin};
}

int EdgeToSplit(const Triangle* t, const Point* p) {
  double dx[3], dy[3];
  for (int i = 0; i < 3; ++i) {
    dx[i] = t->vertex[i]->x - p->x;
    dy[i] = t->vertex[i]->y - p->y;
    // Checked for all three corners before any edge: at a corner the cross products of both edges
    // meeting there vanish, so the choice below would mean nothing.
    if (dx[i] * dx[i] + dy[i] * dy[i] < kMinVertexDistance2) return -1;
  }
  // The cross product is edge length times p's distance from the edge's line, so the tolerance is
  // no plain distance: on an edge 100 long, 1e-5 allows 1e-7.
  if (std::fabs(dy[1] * dx[0] - dy[0] * dx[1]) < kEdgeTolerance) return 2;
  if (std::fabs(dy[2] * dx[0] - dx[2] * dy[0]) < kEdgeTolerance) return 1;
  return 0;
}

namespace {

// True when the next message is to be written.
bool Speak(InsertionMessages* messages) {
  // Counted before the quiet test, so due includes messages left out. With quiet at 2, two calls
  // return false and the third true, leaving due at 3.
  ++messages->due;
  if (messages->quiet == 0) return true;
  --messages->quiet;
  return false;
}

// Writes a message, or holds it.
void Say(InsertionMessages* messages, const char* text) {
  if (messages->held != nullptr)
    messages->held->lines += text;
  else
    std::fputs(text, MessageStream());
}

}  // namespace

void NoEnclosingTriangle(InsertionMessages* messages, const Point* p) {
  // Listed before the gate, so a point whose message is left out still reaches unplaced.
  if (messages->held != nullptr) messages->held->unplaced.push_back(p);
  if (!Speak(messages)) return;
  char line[96];
  std::snprintf(line, sizeof line, "No enclosing triangle for (%g, %g)\n", p->x, p->y);
  Say(messages, line);
}

void CanNotInsertPoint(InsertionMessages* messages, const Point* p, const Triangle* t,
                       const Point* d) {
  if (!Speak(messages)) return;
  char line[320];
  std::snprintf(line, sizeof line,
                "Can not insert point (%g, %g)\n"
                "Contained in: (%g, %g), (%g, %g), (%g, %g), (%g, %g)\n",
                p->x, p->y, t->vertex[0]->x, t->vertex[0]->y, t->vertex[1]->x, t->vertex[1]->y,
                t->vertex[2]->x, t->vertex[2]->y, d->x, d->y);
  Say(messages, line);
}

void DroppedNear(InsertionMessages* messages, const Triangle* t, const Point* p) {
  for (const Point* v : t->vertex)
    if (v->x == p->x && v->y == p->y) {
      // Returns at the first match, so a point adds to exactly one of the two counts.
      ++messages->dropped.copies;
      return;
    }
  ++messages->dropped.near;
}

void DenseWarning(const InsertionMessages& messages, long long count, Progress* progress) {
  const NearDrops& d = messages.dropped;
  // Only near decides, and exactly 1 % stays silent: of 1000 points, 10 give no line and 11 do.
  if (d.near * 100 <= count) return;
  // The 3.16 is the square root of kMinVertexDistance2, written out by hand; change both together.
  const std::string line = "Dropped " + Grouped(d.near + d.copies) + " of " + Grouped(count) +
                           " points that lay within 3.16 units of another; use a larger "
                           "rectangle with -x and -y, fewer points, or --cells\n";
  if (messages.held != nullptr)
    messages.held->dense = line;
  else if (MessageStream() == stderr)
    WriteAboveProgress(progress, line);
  else
    std::fputs(line.c_str(), MessageStream());
}
