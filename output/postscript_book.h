// A PostScript document of several pages, each page the part that
// WritePostScriptPage writes, with the structuring comments that viewers
// and printers use to find pages (%%Pages, %%Page and, for sized pages, the
// bounding boxes). Each page runs between save and restore, so that no page
// depends on the ones before it.
#pragma once

#include <string>

#include "output/page.h"
#include "output/sink.h"

struct PostScriptBook {
  Sink* sink = nullptr;
  bool sized = false;  // the pages state their size
  int pages = 0;
  double width = 0, height = 0;  // the largest page, for the trailer
};

// Writes the document's header to sink; sized as the pages' layouts are.
void StartPostScriptBook(PostScriptBook* book, Sink* sink, bool sized, const std::string& title);

// Adds a page labelled label (its maze's number), headed by the comment
// (one line, its non-printable bytes shown as '?'); body is what
// WritePostScriptPage wrote for layout.
void AddPostScriptPage(PostScriptBook* book, int label, const std::string& comment,
                       const PageLayout& layout, const std::string& body);

// Writes the trailer and finishes the sink. Returns 0, or 1 when a write
// failed.
int FinishPostScriptBook(PostScriptBook* book);
