#include "output/postscript.h"

#include <charconv>

#include "core/point_list.h"
#include "output/number_format.h"

namespace {

const char kHeader[] =
    "%!PS-Adobe-2.0\n"
    "% Header / functions\n"
    "1 setlinecap 1 setlinejoin 1 setlinewidth\n"
    "/i\n{\n\tdup x exch get\n\texch y exch get\n} def\n"
    "/e\n{\n\tnewpath\n\ti moveto\n\ti lineto\n\tstroke\n} def\n"
    "/t\n{\n\tnewpath\n\ti moveto\n\ti lineto\n\ti lineto\n\tclosepath fill\n} def\n";

// Output goes through one buffer written in large blocks; the first failed
// write is remembered and the rest of the page is dropped.
struct Sink {
  std::FILE* stream;
  std::string buffer;
  bool failed = false;

  void Flush() {
    if (!failed && !buffer.empty() &&
        std::fwrite(buffer.data(), 1, buffer.size(), stream) != buffer.size())
      failed = true;
    buffer.clear();
  }
  void MaybeFlush() {
    if (buffer.size() >= (1u << 16)) Flush();
  }
  void Text(const char* s) { buffer += s; }
  void Int(int32_t v) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    buffer.append(digits, end);
  }
};

struct Walk {
  Sink* sink;
  uint32_t want;    // flags a triangle must have
  uint32_t refuse;  // flags it must not have
};

void WriteFill(Triangle* t, void* context) {
  Walk* walk = static_cast<Walk*>(context);
  if ((t->flags & walk->want) != walk->want || (t->flags & walk->refuse)) return;
  Sink* s = walk->sink;
  for (int i = 0; i < 3; ++i) {
    s->Int(t->vertex[i]->index);
    s->Text(" ");
  }
  s->Text("t\n");
  s->MaybeFlush();
}

void WriteWalls(Triangle* t, void* context) {
  Sink* s = static_cast<Sink*>(context);
  for (int k = 0; k < 3; ++k) {
    if (!(t->flags & kWallFlag[k])) continue;
    s->Int(t->vertex[EdgeTable.first[k]]->index);
    s->Text(" ");
    s->Int(t->vertex[EdgeTable.second[k]]->index);
    s->Text(" e\n");
  }
  s->MaybeFlush();
}

}  // namespace

int WriteMaze(TriangleTree tree, Point* points, std::FILE* stream, bool withSolution) {
  NumberPoints(points);
  Sink s{stream, {}};
  s.buffer.reserve(1 << 17);
  s.Text(kHeader);

  NumberCache numbers;
  s.Text("\n% Vertices\n/x [\n");
  for (const Point* p = points; p != nullptr; p = p->next) {
    if (p->index < 0) continue;
    AppendNumber(&s.buffer, p->x, &numbers);
    s.Text("\n");
    s.MaybeFlush();
  }
  s.Text("] def\n/y [\n");
  for (const Point* p = points; p != nullptr; p = p->next) {
    if (p->index < 0) continue;
    AppendNumber(&s.buffer, p->y, &numbers);
    s.Text("\n");
    s.MaybeFlush();
  }
  s.Text("] def\n");

  if (withSolution) {
    s.Text("\n% Solution\n0.65 0.85 1 setrgbcolor\n");
    Walk solution{&s, FLAG_MARK, FLAG_END};
    ForEachTriangle(tree, WriteFill, &solution);
  }

  s.Text("\n% Maze\n0 setgray\n");
  ForEachTriangle(tree, WriteWalls, &s);

  s.Text("\n% Goal\n1 0 0 setrgbcolor\n");
  Walk ends{&s, FLAG_END, 0};
  ForEachTriangle(tree, WriteFill, &ends);

  s.Text("showpage\n");
  s.Flush();
  if (std::fflush(stream) != 0) s.failed = true;
  return s.failed ? 1 : 0;
}
