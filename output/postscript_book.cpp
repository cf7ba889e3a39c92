/*
 * Assembles a multi-page document in the sink's buffer from page bodies rendered beforehand. Start
 * resets the book, each added page updates its count and largest size, and Finish writes those
 * totals in the trailer, so the calls must come in that order.
 */
#include "output/postscript_book.h"

#include "output/drawing.h"
#include "output/postscript.h"

namespace {

void AppendCommentText(std::string* out, const std::string& text) {
  // Newlines become '?' too, so a title cannot start a line of its own.
  for (char c : text) *out += c >= 0x20 && c < 0x7F ? c : '?';
}

}  // namespace

void StartPostScriptBook(PostScriptBook* book, Sink* sink, bool sized, const std::string& title) {
  *book = PostScriptBook{};
  book->sink = sink;
  book->sized = sized;
  std::string& b = sink->buffer;
  b += "%!PS-Adobe-3.0\n%%Creator: ";
  b += kCreator;
  b += "\n%%Title: ";
  AppendCommentText(&b, title);
  b += "\n%%Pages: (atend)\n";
  if (sized) b += "%%BoundingBox: (atend)\n";
  b += "%%EndComments\n";
}

void AddPostScriptPage(PostScriptBook* book, int label, const std::string& comment,
                       const PageLayout& layout, const std::string& body) {
  std::string& b = book->sink->buffer;
  // Counted before it is written, so the ordinals start at 1 whatever the labels are.
  ++book->pages;
  b += "%%Page: ";
  AppendInt(&b, label);
  b += ' ';
  AppendInt(&b, book->pages);
  b += '\n';
  if (book->sized) {
    b += "%%PageBoundingBox: 0 0 ";
    AppendBoundingBox(layout, &b);
    b += '\n';
    // The sides grow separately: pages of 100 by 300 and 200 by 150 give 200 by 300.
    if (layout.width > book->width) book->width = layout.width;
    if (layout.height > book->height) book->height = layout.height;
  }
  b += "% ";
  AppendCommentText(&b, comment);
  b += "\nsave\n";
  b += body;
  b += "restore\n";
  SinkMaybeFlush(book->sink);
}

int FinishPostScriptBook(PostScriptBook* book) {
  std::string& b = book->sink->buffer;
  b += "%%Trailer\n%%Pages: ";
  AppendInt(&b, book->pages);
  b += '\n';
  if (book->sized) {
    PageLayout largest{};
    largest.width = book->width;
    largest.height = book->height;
    b += "%%BoundingBox: 0 0 ";
    AppendBoundingBox(largest, &b);
    b += '\n';
  }
  b += "%%EOF\n";
  return SinkFinish(book->sink);
}
