#include "output/formats.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "core/words.h"
#include "output/pdf.h"
#include "output/png.h"
#include "output/postscript.h"
#include "output/postscript_book.h"
#include "output/svg.h"

namespace {

// Vector writers keep coordinates in hundredths of a point as 32-bit
// integers; this side keeps every one of them far inside that range.
constexpr double kMaxVectorSide = 1e7;
// The largest side of a PostScript page that states its size: Ghostscript
// refuses a /PageSize side past about 150,000 points on some of its devices
// (bbox) and past about 524,000 on the others, and up to this side single
// precision still holds the size within a hundredth of a point.
constexpr double kMaxPostScriptSide = 1e5;
// The image library's largest raster side, and a raster of at most a
// gigabyte.
constexpr long kMaxRasterSide = 32767;
constexpr long kMaxRasterPixels = 1L << 28;

std::string SideProblem(const PageLayout& layout, double most, Format format) {
  if (layout.width <= most && layout.height <= most) return "";
  return std::string("the page is too large for ") + FormatRow(format).title +
         "; fit it to a paper with --page";
}

// PostScript: a page that states its size, in a file of its own or a book
// of pages (postscript_book.h).

std::string PostScriptPageProblem(const PageLayout& layout, double) {
  // A page without a size has none to be too large.
  if (!layout.sized) return "";
  return SideProblem(layout, kMaxPostScriptSide, Format::kPostScript);
}

int WritePostScriptFile(const Pages& pages, bool with_solution, Sink* sink) {
  return WritePostScript(pages.drawing, pages.layout, with_solution, sink);
}

int MakePostScriptPage(const Pages& pages, bool with_solution, BookPage* page) {
  Sink memory;
  if (WritePostScriptPage(pages.drawing, pages.layout, with_solution, &memory) != 0) return 1;
  page->layout = pages.layout;
  page->bytes = std::move(memory.buffer);
  page->caption = !pages.drawing.caption.empty();
  return 0;
}

void StartPostScriptFile(BookFile* file, Sink* sink, bool sized, const std::string& title) {
  StartPostScriptBook(&file->postscript, sink, sized, title);
}

void AddPostScriptFilePage(BookFile* file, int label, const std::string& comment, BookPage* page) {
  AddPostScriptPage(&file->postscript, label, comment, page->layout, page->bytes);
}

int FinishPostScriptFile(BookFile* file, const std::string&, const std::string&,
                         const std::function<std::string(int64_t)>&) {
  return FinishPostScriptBook(&file->postscript);
}

// SVG: one page per file.

std::string SvgPageProblem(const PageLayout& layout, double) {
  return SideProblem(layout, kMaxVectorSide, Format::kSvg);
}

int WriteSvgFile(const Pages& pages, bool with_solution, Sink* sink) {
  return WriteSvg(pages.drawing, pages.layout, pages.recipe, with_solution, sink);
}

// PDF: a page in a file of its own, or a book of pages with an outline.

std::string PdfPageProblem(const PageLayout& layout, double) {
  return SideProblem(layout, kMaxVectorSide, Format::kPdf);
}

int WritePdfFile(const Pages& pages, bool with_solution, Sink* sink) {
  return WritePdf(pages.drawing, pages.layout, pages.recipe, with_solution, sink);
}

int MakePdfBookPage(const Pages& pages, bool with_solution, BookPage* page) {
  PdfPage pdf;
  if (MakePdfPage(pages.drawing, pages.layout, with_solution, &pdf) != 0) return 1;
  page->layout = pages.layout;
  page->bytes = std::move(pdf.content);
  page->caption = pdf.caption;
  return 0;
}

void StartPdfFile(BookFile* file, Sink* sink, bool, const std::string&) {
  StartPdfBook(&file->pdf, sink);
}

void AddPdfFilePage(BookFile* file, int label, const std::string&, BookPage* page) {
  PdfPage pdf{page->layout.width, page->layout.height, std::move(page->bytes), page->caption};
  // Titled from its number when the outline is written.
  AddPdfPage(&file->pdf, pdf, label - 1);
}

int FinishPdfFile(BookFile* file, const std::string& title, const std::string& recipe,
                  const std::function<std::string(int64_t)>& page_title) {
  return FinishPdfBook(&file->pdf, title, recipe, page_title);
}

// PNG: one raster page per file.

std::string PngPageProblem(const PageLayout& layout, double dpi) {
  long w, h;
  RasterSize(layout, dpi, &w, &h);
  if (w <= kMaxRasterSide && h <= kMaxRasterSide && w * h <= kMaxRasterPixels) return "";
  return "the page of " + std::to_string(w) + " x " + std::to_string(h) +
         " pixels is too large for PNG; lower --dpi or fit it to a paper with --page";
}

int WritePngFile(const Pages& pages, bool with_solution, Sink* sink) {
  return WritePng(pages.drawing, pages.layout, pages.dpi, with_solution, sink);
}

// In the order of Format; the first is the format of a file name that asks
// for no other. Columns: format, name, extension, title, book; page_problem,
// drawing_problem; write; make_page, start_book, add_page, finish_book;
// built.
constexpr PageFormat kFormats[] = {
    {Format::kPostScript, "ps", "ps", "PostScript", true, PostScriptPageProblem, PostScriptProblem,
     WritePostScriptFile, MakePostScriptPage, StartPostScriptFile, AddPostScriptFilePage,
     FinishPostScriptFile},
    {Format::kSvg, "svg", "svg", "SVG", false, SvgPageProblem, nullptr, WriteSvgFile, nullptr,
     nullptr, nullptr, nullptr},
    {Format::kPdf, "pdf", "pdf", "PDF", true, PdfPageProblem, nullptr, WritePdfFile,
     MakePdfBookPage, StartPdfFile, AddPdfFilePage, FinishPdfFile},
    {Format::kPng, "png", "png", "PNG", false, PngPageProblem, nullptr, WritePngFile, nullptr,
     nullptr, nullptr, nullptr, PngWriterBuilt},
};

constexpr bool RowsHold() {
  for (size_t k = 0; k < std::size(kFormats); ++k) {
    const PageFormat& f = kFormats[k];
    if (static_cast<size_t>(f.format) != k) return false;
    if (f.page_problem == nullptr || f.write == nullptr) return false;
    if (f.book && (f.make_page == nullptr || f.start_book == nullptr || f.add_page == nullptr ||
                   f.finish_book == nullptr))
      return false;
  }
  return true;
}
static_assert(RowsHold(),
              "every row stands at its format's place in Format (FormatRow), has a writer, and "
              "has every step of a book when it makes books");

}  // namespace

std::string FormatNames() {
  std::string names[std::size(kFormats)];
  for (size_t k = 0; k < std::size(kFormats); ++k) names[k] = kFormats[k].name;
  return JoinWords(names, std::size(kFormats));
}

const PageFormat& FormatRow(Format format) { return kFormats[static_cast<int>(format)]; }

Format FormatOfName(const char* name) {
  const char* dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
  if (dot != nullptr)
    for (const PageFormat& f : kFormats)
      if (SameTextAnyCase(dot + 1, f.extension)) return f.format;
  return kFormats[0].format;
}

int ParseFormat(const char* text, Format* format) {
  for (const PageFormat& f : kFormats)
    if (SameTextAnyCase(text, f.name)) {
      *format = f.format;
      return 0;
    }
  return 1;
}

std::string PageProblem(const PageLayout& layout, Format format, double dpi) {
  return FormatRow(format).page_problem(layout, dpi);
}

int WriteFormat(Format format, const Pages& pages, bool with_solution, Sink* sink) {
  return FormatRow(format).write(pages, with_solution, sink);
}

std::string FormatMissing(Format format) {
  const PageFormat& f = FormatRow(format);
  if (f.built == nullptr || f.built()) return "";
  return std::string(f.title) + " output is not available in this build";
}

std::string PagesProblem(const Pages& pages, Format format) {
  const PageFormat& f = FormatRow(format);
  std::string problem = f.page_problem(pages.layout, pages.dpi);
  if (problem.empty() && f.drawing_problem != nullptr)
    problem = f.drawing_problem(pages.drawing, pages.layout);
  return problem;
}
