/*
 * Builds PDF files by appending objects to a sink's buffer and noting the byte offset where each
 * begins, from which the cross-reference table is written last. WritePdf makes a single page in
 * one pass, compressing the drawing straight into the file. For a book, MakePdfPage compresses
 * each page into memory, and StartPdfBook, AddPdfPage and FinishPdfBook, called in that order, put
 * the pages into one file. Both routes draw through WriteContent, so a page has the same content
 * stream either way. Object numbers are fixed or computed ahead, which lets objects refer to
 * others written later.
 */
#include "output/pdf.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "output/caption.h"
#include "output/metadata.h"
#include "output/vector_page.h"

namespace {

// The fastest level: on this text level 6 saves a quarter of the size for
// four times the time, which would make PDF the slowest writer by far.
constexpr int kCompression = 1;

// The caption's font: one of the standard fonts every reader has.
const char kFont[] =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// Numbers start at 1 and may come in any order: beginning object 5 after object 1 makes room for 2
// to 4, whose offsets stay 0 until they are begun. The offset has to be taken before the number is
// appended, since it must point at the number's first digit.
void BeginObject(PdfFile* f, int number) {
  if (f->offsets.size() < static_cast<size_t>(number)) f->offsets.resize(number);
  f->offsets[number - 1] = SinkOffset(*f->sink);
  AppendInt(&f->sink->buffer, number);
  f->sink->buffer += " 0 obj\n";
}

const char kHeader[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

// The objects a book writes before its pages.
constexpr int kBookPages = 2, kBookOutline = 3, kBookFont = 4, kBookFirstPage = 5;

// Content text deflated into the sink as it grows. The stream is ended by
// the destructor, so that running out of memory part way leaks nothing.
struct Content {
  Sink* sink = nullptr;
  std::string text;
  // Zeroed because deflateInit reads the allocator fields, and null there selects zlib's own
  // allocator.
  z_stream z{};
  bool started = false;
  // Counted here because the sink's buffer also holds other objects and may be flushed part way,
  // so its size cannot give the stream's length.
  uint64_t length = 0;  // compressed bytes so far
  bool failed = false;

  Content() = default;
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;
  ~Content() {
    // deflateEnd may only follow a successful deflateInit.
    if (started) deflateEnd(&z);
  }
  bool Start() {
    started = deflateInit(&z, kCompression) == Z_OK;
    return started;
  }

  // Compresses all of text and empties it. Z_NO_FLUSH may keep bytes back inside zlib, so output
  // can lag behind input until the call with Z_FINISH, which must be the last.
  void Deflate(int flush) {
    z.next_in = reinterpret_cast<Bytef*>(text.data());
    z.avail_in = static_cast<uInt>(text.size());
    char out[1 << 15];
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      int rc = deflate(&z, flush);
      // Z_BUF_ERROR is not a failure: it only says there was nothing to do, as when the round
      // before filled out exactly.
      if (rc == Z_STREAM_ERROR) failed = true;
      size_t made = sizeof out - z.avail_out;
      sink->buffer.append(out, made);
      // A full output buffer means zlib may have more to give. Space left over means it has taken
      // all the input, so text can be cleared.
      length += made;
    } while (z.avail_out == 0 && !failed);
    text.clear();
    SinkMaybeFlush(sink);
  }
  void MaybeDeflate() {
    // Collecting 65536 bytes first avoids a deflate call for every cell, yet keeps the
    // uncompressed text small for large drawings.
    if (text.size() >= (1u << 16)) Deflate(Z_NO_FLUSH);
  }
};

void Pair(std::string* out, const PageVertices& v, int32_t k) {
  AppendInt(out, v.x[k]);
  out->push_back(' ');
  AppendInt(out, v.y[k]);
}

// Fills triangles, three indices each, so the size of cells must be a multiple of 3. The caller
// sets the fill colour first. An empty list writes nothing, not even a fill operator.
void WriteCells(const std::vector<int32_t>& cells, const PageVertices& v, Content* c) {
  for (size_t i = 0; i < cells.size(); i += 3) {
    Pair(&c->text, v, cells[i]);
    c->text += " m ";
    Pair(&c->text, v, cells[i + 1]);
    c->text += " l ";
    Pair(&c->text, v, cells[i + 2]);
    c->text += " l h\n";
    // Cells share one fill per kPathBatch, which bounds the length of a path. The second test
    // closes the last, shorter batch; without it those cells would never be painted.
    if ((i / 3) % kPathBatch == kPathBatch - 1 || i + 3 == cells.size()) c->text += "f\n";
    c->MaybeDeflate();
  }
}

void WriteWalls(const WallRuns& runs, const PageVertices& v, Content* c) {
  size_t segments = 0;
  // Adding to r rather than subtracting from the size keeps an empty starts from wrapping around
  // to a huge count.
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
    // A run of n vertices has n - 1 segments. The count is looked at only between runs, so a batch
    // may exceed kPathBatch but a run is never split, which keeps its corners joined.
    segments += end - begin - 1;
    if (segments >= kPathBatch || r + 2 == runs.starts.size()) {
      c->text += "S\n";
      segments = 0;
    }
    c->MaybeDeflate();
  }
}

// Later paint covers earlier paint, so the order counts: solution shading, walls over it, then the
// end and goal cells, and the caption on top.
int WriteContent(const Drawing& d, const PageLayout& layout, bool with_solution, Content* c) {
  PageVertices v;
  WallRuns runs;
  // Both steps come before any text is added, so a failure here has written no content.
  if (PlaceVertices(d, layout, false, &v) != 0 || JoinWalls(d, &runs) != 0) return 1;
  // Coordinates are whole hundredths of a point.
  c->text += "1 J 1 j 0.01 0 0 0.01 0 0 cm\n";
  if (with_solution) {
    c->text += "0.65 0.85 1 rg\n";
    WriteCells(d.solution, v, c);
  }
  c->text += "0 G ";
  AppendDecimal(&c->text, layout.line_width * kUnitsPerPoint, 4);
  c->text += " w\n";
  WriteWalls(runs, v, c);
  c->text += "1 0 0 rg\n";
  WriteCells(d.ends, v, c);
  if (!d.goal.empty()) {
    c->text += "0 0.6 0 rg\n";
    WriteCells(d.goal, v, c);
  }
  if (!d.caption.empty()) {
    CaptionPlace at = PlaceCaption(layout, d.box, d.caption);
    // PlaceCaption gives the caption's centre, but Td sets where the text starts, so half its
    // width is taken off.
    double left = at.x - HelveticaWidth(d.caption, at.size) / 2;
    c->text += "0 g BT /F1 ";
    AppendDecimal(&c->text, at.size * kUnitsPerPoint, 2);
    c->text += " Tf ";
    AppendDecimal(&c->text, left * kUnitsPerPoint, 2);
    c->text += ' ';
    AppendDecimal(&c->text, at.y * kUnitsPerPoint, 2);
    c->text += " Td " + CaptionLiteral(d.caption, 0267) + " Tj ET\n";
    // Labels are drawn only along with a caption, because the page has the font resource /F1 only
    // then. Each gets its own BT and ET, which resets the text position; otherwise Td would move
    // relative to the label before.
    for (const EndLabel& label : d.labels) {
      CaptionPlace word = PlaceLabel(layout, label);
      c->text += "BT /F1 ";
      AppendDecimal(&c->text, word.size * kUnitsPerPoint, 2);
      c->text += " Tf ";
      AppendDecimal(&c->text, word.x * kUnitsPerPoint, 2);
      c->text += ' ';
      AppendDecimal(&c->text, word.y * kUnitsPerPoint, 2);
      c->text += " Td " + CaptionLiteral(label.text, 0267) + " Tj ET\n";
    }
  }
  // Compresses what is left and ends the stream. An error in an earlier round stays in failed, so
  // one check here covers them all.
  c->Deflate(Z_FINISH);
  return c->failed ? 1 : 0;
}

// A page of the page tree 2, its resources the caption's font (when font
// is not 0) and its content the stream object contents.
void WritePageObject(double width, double height, int font, int contents, std::string* b) {
  *b += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
  AppendDecimal(b, width, 3);
  *b += ' ';
  AppendDecimal(b, height, 3);
  *b += "] /Resources << ";
  if (font != 0) {
    *b += "/Font << /F1 ";
    AppendInt(b, font);
    *b += " 0 R >> ";
  }
  *b += ">> /Contents ";
  AppendInt(b, contents);
  *b += " 0 R >>\nendobj\n";
}

// Also closes the object, so the caller only begins it. The strings go through AppendPdfText
// because a recipe may hold parentheses, backslashes or other bytes with a meaning in PDF.
void WriteInfo(const std::string& title, const std::string& recipe, std::string* b) {
  *b += "<< /Title ";
  AppendPdfText(b, title);
  *b += " /Subject ";
  AppendPdfText(b, recipe);
  *b += " /Creator ";
  AppendPdfText(b, kCreator);
  *b += " /Producer ";
  AppendPdfText(b, kCreator);
  *b += " >>\nendobj\n";
}

// The cross-reference table and the trailer, with the catalog as object 1.
void WriteTrailer(const PdfFile& f, int info) {
  std::string& b = f.sink->buffer;
  // Taken before the table is appended, since startxref must give the offset of the word xref
  // itself.
  uint64_t xref = SinkOffset(*f.sink);
  b += "xref\n0 ";
  // The count includes object 0, the head of the free list, which offsets does not hold.
  AppendInt(&b, static_cast<int64_t>(f.offsets.size() + 1));
  b += "\n0000000000 65535 f \n";
  // Each entry is marked as in use, so every number up to the highest must have been begun by now.
  for (uint64_t offset : f.offsets) {
    char entry[24];
    // Readers find entries by position, so each must be exactly 20 bytes, including the space
    // before the newline. Offset 4660 becomes "0000004660 00000 n ".
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                  static_cast<unsigned long long>(offset));
    b += entry;
  }
  b += "trailer\n<< /Size ";
  AppendInt(&b, static_cast<int64_t>(f.offsets.size() + 1));
  b += " /Root 1 0 R /Info ";
  AppendInt(&b, info);
  b += " 0 R >>\nstartxref\n";
  AppendInt(&b, static_cast<int64_t>(xref));
  b += "\n%%EOF\n";
}

}  // namespace

// The objects are 1 catalog, 2 page tree, 3 page, 4 content, 5 the content's length, 6 Info and,
// only with a caption, 7 the font.
int WritePdf(const Drawing& d, const PageLayout& layout, const std::string& recipe,
             bool with_solution, Sink* sink) {
  try {
    PdfFile f{sink, {}};
    std::string& b = sink->buffer;
    // The comment's bytes above 127 mark the file as binary for transfer tools.
    b += kHeader;
    BeginObject(&f, 1);
    b += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    BeginObject(&f, 2);
    b += "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
    BeginObject(&f, 3);
    WritePageObject(layout.width, layout.height, d.caption.empty() ? 0 : 7, 4, &b);
    BeginObject(&f, 4);
    // The compressed length is not known yet and earlier bytes may already be flushed, so the
    // length is a reference to object 5, written after the stream.
    b += "<< /Length 5 0 R /Filter /FlateDecode >>\nstream\n";

    Content c;
    // The content goes into the same buffer as b, so the stream header above must already be
    // there.
    c.sink = sink;
    if (!c.Start()) return 1;
    if (WriteContent(d, layout, with_solution, &c) != 0) return 1;

    // The newline before endstream is not part of the data and is left out of the length.
    b += "\nendstream\nendobj\n";
    BeginObject(&f, 5);
    AppendInt(&b, static_cast<int64_t>(c.length));
    b += "\nendobj\n";
    BeginObject(&f, 6);
    WriteInfo(with_solution ? "Maze with solution" : "Maze", recipe, &b);
    if (!d.caption.empty()) {
      BeginObject(&f, 7);
      b += kFont;
      b += "\nendobj\n";
    }
    WriteTrailer(f, 6);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return SinkFinish(sink);
}

// Uses only its own sink and compressor, so pages can be made side by side when each call has its
// own page. That page is filled in only after the content has succeeded.
int MakePdfPage(const Drawing& d, const PageLayout& layout, bool with_solution, PdfPage* page) {
  try {
    Sink memory;
    Content c;
    c.sink = &memory;
    if (!c.Start()) return 1;
    if (WriteContent(d, layout, with_solution, &c) != 0) return 1;
    page->width = layout.width;
    page->height = layout.height;
    page->content = std::move(memory.buffer);
    page->caption = !d.caption.empty();
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

// The catalog already names objects 2 and 3, which FinishPdfBook writes once the pages are known.
void StartPdfBook(PdfBook* book, Sink* sink) {
  *book = PdfBook{};
  book->file.sink = sink;
  std::string& b = sink->buffer;
  b += kHeader;
  BeginObject(&book->file, 1);
  b += "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /PageMode /UseOutlines >>\nendobj\n";
}

void AddPdfPage(PdfBook* book, const PdfPage& page, int64_t number) {
  PdfFile* f = &book->file;
  std::string& b = f->sink->buffer;
  // Each page takes two numbers, the page object and then its content: the first gets 5 and 6, the
  // third 5 + 2 * 2 = 9 and 10. Numbers 2 to 4 stay reserved for the page tree, the outline and
  // the font.
  int object = kBookFirstPage + 2 * static_cast<int>(book->pages.size());
  BeginObject(f, object);
  WritePageObject(page.width, page.height, page.caption ? kBookFont : 0, object + 1, &b);
  BeginObject(f, object + 1);
  b += "<< /Length ";
  // The content is already compressed, so its length can stand here directly, without the extra
  // object WritePdf needs.
  AppendInt(&b, static_cast<int64_t>(page.content.size()));
  b += " /Filter /FlateDecode >>\nstream\n";
  // Flushing first keeps earlier output from piling up in the buffer together with this page's
  // content.
  SinkFlush(f->sink);
  b += page.content;
  b += "\nendstream\nendobj\n";
  SinkMaybeFlush(f->sink);
  // Added last, because the object number above comes from the size of pages. The two vectors must
  // grow together, as FinishPdfBook reads them with one index.
  book->pages.push_back(object);
  book->numbers.push_back(number);
}

int FinishPdfBook(PdfBook* book, const std::string& title, const std::string& recipe,
                  const std::function<std::string(int64_t number)>& page_title) {
  try {
    PdfFile* f = &book->file;
    std::string& b = f->sink->buffer;
    size_t n = book->pages.size();
    // Outline entries follow the last page's objects. With three pages, objects 5 to 10 are the
    // pages, 11 to 13 the entries and 14 the Info dictionary.
    int first_item = kBookFirstPage + 2 * static_cast<int>(n);
    BeginObject(f, kBookPages);
    b += "<< /Type /Pages /Kids [";
    for (size_t k = 0; k < n; ++k) {
      if (k > 0) b += ' ';
      AppendInt(&b, book->pages[k]);
      b += " 0 R";
    }
    b += "] /Count ";
    AppendInt(&b, static_cast<int64_t>(n));
    b += " >>\nendobj\n";
    // The outline: one entry per page, linked in page order.
    BeginObject(f, kBookOutline);
    b += "<< /Type /Outlines";
    // An empty book has no entries to point to, so First and Last are left out.
    if (n > 0) {
      b += " /First ";
      AppendInt(&b, first_item);
      b += " 0 R /Last ";
      AppendInt(&b, first_item + static_cast<int>(n) - 1);
      b += " 0 R";
    }
    b += " /Count ";
    AppendInt(&b, static_cast<int64_t>(n));
    b += " >>\nendobj\n";
    for (size_t k = 0; k < n; ++k) {
      int item = first_item + static_cast<int>(k);
      BeginObject(f, item);
      b += "<< /Title ";
      // Each title is made just before it is written and then dropped, so the titles are never all
      // in memory at once.
      AppendPdfText(&b, page_title(book->numbers[k]));
      b += " /Parent 3 0 R";
      // The first entry has no Prev and the last no Next, which is how a reader finds the ends of
      // the chain.
      if (k > 0) {
        b += " /Prev ";
        AppendInt(&b, item - 1);
        b += " 0 R";
      }
      if (k + 1 < n) {
        b += " /Next ";
        AppendInt(&b, item + 1);
        b += " 0 R";
      }
      b += " /Dest [";
      AppendInt(&b, book->pages[k]);
      b += " 0 R /Fit] >>\nendobj\n";
      SinkMaybeFlush(f->sink);
    }
    int info = first_item + static_cast<int>(n);
    BeginObject(f, info);
    WriteInfo(title, recipe, &b);
    // Written whether or not a page uses it, so that every object number
    // is in use.
    BeginObject(f, kBookFont);
    b += kFont;
    b += "\nendobj\n";
    // Has to come after every BeginObject, since the table is built from the offsets recorded so
    // far.
    WriteTrailer(*f, info);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return SinkFinish(book->file.sink);
}
