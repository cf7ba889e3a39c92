#include "output/pdf.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "output/metadata.h"
#include "output/vector_page.h"

namespace {

// The fastest level: on this text level 6 saves a quarter of the size for
// four times the time, which would make PDF the slowest writer by far.
constexpr int kCompression = 1;

// A PDF file under construction: the byte offset of each object as it is
// begun, for the cross-reference table. More pages would add objects here.
struct PdfFile {
  Sink* sink;
  std::vector<uint64_t> offsets;  // offsets[k - 1] for object k
};

void BeginObject(PdfFile* f, int number) {
  if (f->offsets.size() < static_cast<size_t>(number)) f->offsets.resize(number);
  f->offsets[number - 1] = SinkOffset(*f->sink);
  AppendInt(&f->sink->buffer, number);
  f->sink->buffer += " 0 obj\n";
}

// Content text deflated into the sink as it grows.
struct Content {
  Sink* sink = nullptr;
  std::string text;
  z_stream z{};
  uint64_t length = 0;  // compressed bytes so far
  bool failed = false;

  void Deflate(int flush) {
    z.next_in = reinterpret_cast<Bytef*>(text.data());
    z.avail_in = static_cast<uInt>(text.size());
    char out[1 << 15];
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) failed = true;
      size_t made = sizeof out - z.avail_out;
      sink->buffer.append(out, made);
      length += made;
    } while (z.avail_out == 0 && !failed);
    text.clear();
    SinkMaybeFlush(sink);
  }
  void MaybeDeflate() {
    if (text.size() >= (1u << 16)) Deflate(Z_NO_FLUSH);
  }
};

void Pair(std::string* out, const PageVertices& v, int32_t k) {
  AppendInt(out, v.x[k]);
  out->push_back(' ');
  AppendInt(out, v.y[k]);
}

void WriteCells(const std::vector<int32_t>& cells, const PageVertices& v, Content* c) {
  for (size_t i = 0; i < cells.size(); i += 3) {
    Pair(&c->text, v, cells[i]);
    c->text += " m ";
    Pair(&c->text, v, cells[i + 1]);
    c->text += " l ";
    Pair(&c->text, v, cells[i + 2]);
    c->text += " l h\n";
    if ((i / 3) % kPathBatch == kPathBatch - 1 || i + 3 == cells.size()) c->text += "f\n";
    c->MaybeDeflate();
  }
}

void WriteWalls(const WallRuns& runs, const PageVertices& v, Content* c) {
  size_t segments = 0;
  for (size_t r = 0; r + 1 < runs.starts.size(); ++r) {
    size_t begin = runs.starts[r], end = runs.starts[r + 1];
    Pair(&c->text, v, runs.vertices[begin]);
    c->text += " m";
    for (size_t k = begin + 1; k < end; ++k) {
      c->text.push_back(' ');
      Pair(&c->text, v, runs.vertices[k]);
      c->text += " l";
    }
    c->text.push_back('\n');
    segments += end - begin - 1;
    if (segments >= kPathBatch || r + 2 == runs.starts.size()) {
      c->text += "S\n";
      segments = 0;
    }
    c->MaybeDeflate();
  }
}

int WriteContent(const Drawing& d, const PageLayout& layout, bool withSolution, Content* c) {
  PageVertices v;
  WallRuns runs;
  if (PlaceVertices(d, layout, false, &v) != 0 || JoinWalls(d, &runs) != 0) return 1;
  // Coordinates are whole hundredths of a point.
  c->text += "1 J 1 j 0.01 0 0 0.01 0 0 cm\n";
  if (withSolution) {
    c->text += "0.65 0.85 1 rg\n";
    WriteCells(d.solution, v, c);
  }
  c->text += "0 G ";
  AppendDecimal(&c->text, layout.line_width * kUnitsPerPoint, 4);
  c->text += " w\n";
  WriteWalls(runs, v, c);
  c->text += "1 0 0 rg\n";
  WriteCells(d.ends, v, c);
  c->Deflate(Z_FINISH);
  return c->failed ? 1 : 0;
}

}  // namespace

int WritePdf(const Drawing& d, const PageLayout& layout, const std::string& recipe,
             bool withSolution, Sink* s) {
  try {
    PdfFile f{s, {}};
    std::string& b = s->buffer;
    // The comment's bytes above 127 mark the file as binary for transfer tools.
    b += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    BeginObject(&f, 1);
    b += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    BeginObject(&f, 2);
    b += "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
    BeginObject(&f, 3);
    b += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    AppendDecimal(&b, layout.width, 3);
    b += ' ';
    AppendDecimal(&b, layout.height, 3);
    b += "] /Resources << >> /Contents 4 0 R >>\nendobj\n";
    BeginObject(&f, 4);
    b += "<< /Length 5 0 R /Filter /FlateDecode >>\nstream\n";

    Content c;
    c.sink = s;
    if (deflateInit(&c.z, kCompression) != Z_OK) return 1;
    int status = WriteContent(d, layout, withSolution, &c);
    deflateEnd(&c.z);
    if (status != 0) return 1;

    b += "\nendstream\nendobj\n";
    BeginObject(&f, 5);
    AppendInt(&b, static_cast<int64_t>(c.length));
    b += "\nendobj\n";
    BeginObject(&f, 6);
    b += "<< /Title ";
    AppendPdfText(&b, withSolution ? "Maze with solution" : "Maze");
    b += " /Subject ";
    AppendPdfText(&b, recipe);
    b += " /Creator ";
    AppendPdfText(&b, kCreator);
    b += " /Producer ";
    AppendPdfText(&b, kCreator);
    b += " >>\nendobj\n";

    uint64_t xref = SinkOffset(*s);
    b += "xref\n0 ";
    AppendInt(&b, static_cast<int64_t>(f.offsets.size() + 1));
    b += "\n0000000000 65535 f \n";
    for (uint64_t offset : f.offsets) {
      char entry[24];
      std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                    static_cast<unsigned long long>(offset));
      b += entry;
    }
    b += "trailer\n<< /Size ";
    AppendInt(&b, static_cast<int64_t>(f.offsets.size() + 1));
    b += " /Root 1 0 R /Info 6 0 R >>\nstartxref\n";
    AppendInt(&b, static_cast<int64_t>(xref));
    b += "\n%%EOF\n";
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return SinkFinish(s);
}
