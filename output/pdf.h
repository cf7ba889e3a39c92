// The PDF writer: a PDF 1.4 file of one page of the layout's size, the
// drawing as vector content in one zlib-compressed stream, and an Info
// dictionary naming the program and the recipe. Nothing in it depends on
// the time or on chance, so the same drawing gives the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/drawing.h"
#include "output/page.h"
#include "output/sink.h"

// Writes d on the page of layout to sink, with the solution shading when
// with_solution. Returns 0, or 1 when memory is exhausted, compression fails
// or a write fails.
// REQUIRES: PageProblem(layout, Format::kPdf, ...) is empty.
int WritePdf(const Drawing& d, const PageLayout& layout, const std::string& recipe,
             bool with_solution, Sink* sink);

// A PDF file under construction: the byte offset of each object as it is
// begun, for the cross-reference table.
struct PdfFile {
  Sink* sink = nullptr;
  std::vector<uint64_t> offsets;  // offsets[k - 1] for object k
};

// One page of a book, made apart from the book's file (on another thread,
// say): its size and its compressed content, which is the content stream
// WritePdf writes for the same page.
struct PdfPage {
  double width = 0, height = 0;
  std::string content;
  bool caption = false;  // the content uses the caption's font
};

// Makes the page of d on layout, with the solution shading when
// with_solution. Returns 0, or 1 when memory is exhausted or compression
// fails.
// REQUIRES: PageProblem(layout, Format::kPdf, ...) is empty.
int MakePdfPage(const Drawing& d, const PageLayout& layout, bool with_solution, PdfPage* page);

// A PDF book: pages added one by one in order, each with an outline entry
// (a bookmark) whose title names it; the page tree, the outline and the
// Info dictionary follow the last page. The titles are made only then, from
// a number each page was added with, so that the book's memory stays small
// however long the titles are.
struct PdfBook {
  PdfFile file;
  std::vector<int> pages;        // the page objects, in order
  std::vector<int64_t> numbers;  // what each page's title is made from
};

// Writes the file's header and catalog to sink.
void StartPdfBook(PdfBook* book, Sink* sink);

// Adds page; its outline title will be page_title(number) (FinishPdfBook).
void AddPdfPage(PdfBook* book, const PdfPage& page, int64_t number);

// Writes the page tree, the outline with each page's title, the Info
// dictionary (title and recipe) and the trailer, and finishes the sink.
// Returns 0, or 1 when memory is exhausted or a write failed.
int FinishPdfBook(PdfBook* book, const std::string& title, const std::string& recipe,
                  const std::function<std::string(int64_t number)>& page_title);
