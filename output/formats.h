// The page formats, one row each: how the command line and file names name
// a format, whether a book of many mazes is one file or a file per maze,
// the limits of its pages, its writer, and the steps that write a book of
// it. Callers ask the table and name no format, so a new format is a row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "output/drawing.h"
#include "output/page.h"
#include "output/pdf.h"
#include "output/postscript_book.h"
#include "output/sink.h"

enum class Format { kPostScript, kSvg, kPdf, kPng };

// The page as every output of a maze gets it.
struct Pages {
  Drawing drawing;
  PageLayout layout;
  double dpi = 0;
  std::string recipe;
};

// A page of a book file, made apart from the file (on another thread, say)
// and added to it later.
struct BookPage {
  PageLayout layout{};
  std::string bytes;     // the format's part of the file for this page
  bool caption = false;  // the page draws a caption (and uses its font)
};

// A book file being written, in the state its format keeps.
struct BookFile {
  PostScriptBook postscript;
  PdfBook pdf;
};

struct PageFormat {
  Format format;
  const char* name;       // as --format takes it
  const char* extension;  // a file name ending in '.' and this (any case) asks for it
  const char* title;      // as messages name it
  // A book of several mazes is one file of pages; else each maze's page is
  // a file of its own, numbered.
  bool book;

  // Empty when a page of this layout can be written (vector coordinates
  // fit, a raster fits the image library); else the reason, one phrase
  // without a newline.
  std::string (*page_problem)(const PageLayout& layout, double dpi);
  // The same for the drawing on a page that passes page_problem; none when
  // every drawing fits.
  std::string (*drawing_problem)(const Drawing& d, const PageLayout& layout);

  // Writes the page of pages to sink as a file of its own, with the
  // solution shading when with_solution, and finishes the sink. Returns 0,
  // or 1 when memory is exhausted or a write failed.
  // REQUIRES: PagesProblem(pages, format) is empty.
  int (*write)(const Pages& pages, bool with_solution, Sink* sink);

  // Books only (book is true), called in this order: make_page for each
  // page (on any thread), start_book once before the first page is added,
  // add_page for each page in order, finish_book once. make_page returns 0,
  // or 1 when memory is exhausted; add_page may take page's bytes;
  // finish_book writes the end of the file, titles each page with
  // page_title(its label - 1) where the format titles pages at the end, and
  // finishes the sink, returning 0, or 1 when memory is exhausted or a
  // write failed.
  int (*make_page)(const Pages& pages, bool with_solution, BookPage* page);
  void (*start_book)(BookFile* file, Sink* sink, bool sized, const std::string& title);
  void (*add_page)(BookFile* file, int label, const std::string& comment, BookPage* page);
  int (*finish_book)(BookFile* file, const std::string& title, const std::string& recipe,
                     const std::function<std::string(int64_t number)>& page_title);

  // Whether this build has the writer; none where every build has it.
  bool (*built)() = nullptr;
};

// The row of format.
const PageFormat& FormatRow(Format format);

// The format a file name asks for by its extension, case-insensitive:
// .svg, .pdf, .png; PostScript for any other name and for none.
Format FormatOfName(const char* name);

// The formats' names as --format takes them, as a list in a sentence:
// "ps, svg, pdf or png".
std::string FormatNames();

// Reads a format's name ("ps", "svg", "pdf" or "png"; any case). Returns 0,
// or 1 for anything else (*format unchanged).
int ParseFormat(const char* text, Format* format);

// Empty when this build writes format; else the reason, one phrase without
// a newline ("PNG output is not available in this build").
std::string FormatMissing(Format format);

// Empty when a page of this layout can be written in the format; else the
// reason, one phrase without a newline.
std::string PageProblem(const PageLayout& layout, Format format, double dpi);

// Empty when the pages can be written in format, page and drawing; else
// the reason, one phrase without a newline.
std::string PagesProblem(const Pages& pages, Format format);

// Writes the page in format to sink as a file of its own (the row's write).
// Returns 0, or 1 when memory is exhausted or a write failed.
// REQUIRES: PagesProblem(pages, format) is empty.
int WriteFormat(Format format, const Pages& pages, bool with_solution, Sink* sink);
