/*
 * Chains drawing, page layout and PostScript output; a drawing that cannot be built returns 1
 * before the stream is touched.
 */
#include "testing/maze_page.h"

#include "output/maze_drawing.h"
#include "output/page.h"
#include "output/postscript.h"
#include "output/sink.h"

int WriteMaze(const FinishedMaze& maze, Point* points, std::FILE* stream, bool with_solution) {
  Drawing d;
  if (BuildDrawing(maze, points, kDefaultBounds, &d) != 0) return 1;
  Sink sink;
  sink.file = stream;
  return WritePostScript(d, LayOutPage(PageOptions{}, d.box), with_solution, &sink);
}
