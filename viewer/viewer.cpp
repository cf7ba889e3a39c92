// The interactive viewer: a map of the maze that fits the screen, zooms and
// pans, and shows the route from the red end cell to a clicked cell.
//
// The walls are copied once into a vertex buffer, grouped in tiles of the
// drawing so that a zoomed-in frame draws only the tiles in view; the routes
// on show live in a small buffer of their own that is filled again only when
// they change. Clicks never draw: a grid over the cells finds the first cell
// in in-order that meets the 8 x 8 pixel square around the pointer, and the
// route comes from the finished maze's routes from the red cell. All of it
// is built once, for the first frame; the mesh and the maze are only read.
//
// Vertices are stored as floats relative to the middle of the cells' extent,
// and the projection is computed in double, so zooming far into a large
// drawing stays precise.
#define GL_GLEXT_PROTOTYPES 1
#include "viewer/viewer.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>
#include <vector>

#include "core/point_list.h"
#include "maze/maze.h"
#include "viewer/cell_index.h"

namespace {

// Side of the square pick region around the pointer, in pixels.
constexpr double kPickSize = 8.0;
// Pixels between the drawing and the window's edge, so the outer walls show.
constexpr double kDrawingMargin = 4.0;
// Room left on the screen beside the window for the window manager's frame.
constexpr int kScreenMargin = 64;
constexpr int kWindowX = 140, kWindowY = 100;
// A press and release this close together (in pixels, either way) is a
// click; any further movement with the button held is a drag.
constexpr int kDragSlop = 2;
constexpr double kZoomStep = 1.25;
// Zooming in stops at this many pixels per drawing unit, and at this many
// times the whole drawing, whichever comes first (floats stay exact enough).
constexpr double kMaxPixelsPerUnit = 64.0;
constexpr double kMaxZoom = 4096.0;
// About this many cells per tile of the wall buffer.
constexpr double kCellsPerTile = 1024.0;
constexpr int kMaxTileSide = 64;

// The carvings (the carve styles' table, maze/maze.h) and braid shares the
// menu and the keys c and b offer, in the order the keys step through them;
// menu values from kCarveValue and kBraidValue on, clear of the characters
// the other entries send.
constexpr int kCarvingCount = static_cast<int>(std::size(kCarveStyles));
const struct {
  const char* name;
  double share;
} kBraids[] = {{"no loops", 0},
               {"a quarter of the dead ends", 0.25},
               {"half of the dead ends", 0.5},
               {"every dead end", 1}};
constexpr int kCarveValue = 1000, kBraidValue = 2000;
// freeglut passes the wheel to the mouse callback as these buttons when no
// wheel callback takes it.
constexpr int kWheelUp = 3, kWheelDown = 4;

struct Vertex {
  float x, y;
};

struct Tile {
  GLint first = 0;    // first vertex in the wall buffer
  GLsizei count = 0;  // vertices
  double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
};

// What the window shows: the drawing point at its centre and the zoom, 1 for
// the whole drawing rectangle fitted into the window.
struct View {
  double cx = 0.0, cy = 0.0;
  double zoom = 1.0;
};

struct Viewer {
  int window = 0;
  TriangleTree* tree = nullptr;
  FinishedMaze* maze = nullptr;  // the maze shown, made of the tree's triangles
  Bounds bounds = kDefaultBounds;
  bool antialias = false;
  bool solution = false;
  long selected = -1;  // position of the cell last clicked
  long shown = -1;     // position of the cell whose route is on show
  bool dirty = false;  // the route buffer must be filled again
  View view;
  // The rectangle's extent and direction (an inverted range is drawn
  // mirrored) on each axis.
  double extent_x = 1.0, extent_y = 1.0;
  double dir_x = 1.0, dir_y = 1.0;

  // Left button: where it went down and where the last drag step ended.
  bool pressed = false, dragging = false;
  int press_x = 0, press_y = 0, last_x = 0, last_y = 0;

  // The mesh, set up by the first frame.
  bool ready = false;
  ViewerCarving carving;
  double origin_x = 0.0, origin_y = 0.0;
  std::vector<Vertex> ends;  // red cell, then the green ones
  std::vector<Tile> tiles;
  GLuint wall_buffer = 0, route_buffer = 0;
  GLsizei route_vertices = 0;
  std::vector<GLint> draw_first;
  std::vector<GLsizei> draw_count;

  CellIndex index;
  std::vector<uint8_t> on_route;  // per cell, while the route buffer is filled
};

Viewer viewer;

// The window toolkit is C: an exception must not unwind through it.
[[noreturn]] void OutOfMemory() {
  std::fputs("Out of memory\n", stderr);
  std::exit(1);
}

// (int)extent with C's truncation toward zero, kept inside int's range (the
// cast alone is undefined beyond it). The toolkit takes a size that is not
// positive to mean its default size.
int WindowExtent(double extent) {
  if (extent >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (extent > static_cast<double>(INT_MIN)) return static_cast<int>(extent);
  return 0;  // very negative, or not a number
}

// The rectangle's size when it fits on the screen beside the window's
// position; otherwise the largest size of the same proportions that does.
void WindowSize(int* width, int* height) {
  *width = WindowExtent(viewer.bounds.maxx - viewer.bounds.minx);
  *height = WindowExtent(viewer.bounds.maxy - viewer.bounds.miny);
  int screen_w = glutGet(GLUT_SCREEN_WIDTH), screen_h = glutGet(GLUT_SCREEN_HEIGHT);
  int room_w = std::max(100, screen_w - kWindowX - kScreenMargin);
  int room_h = std::max(100, screen_h - kWindowY - kScreenMargin);
  if (*width <= room_w && *height <= room_h) return;
  double f = std::min(room_w / viewer.extent_x, room_h / viewer.extent_y);
  *width = std::clamp(WindowExtent(viewer.extent_x * f), 1, room_w);
  *height = std::clamp(WindowExtent(viewer.extent_y * f), 1, room_h);
}

int Width() { return std::max(1, glutGet(GLUT_WINDOW_WIDTH)); }
int Height() { return std::max(1, glutGet(GLUT_WINDOW_HEIGHT)); }

// Pixels per drawing unit that fit the whole rectangle, with its margin,
// into a window of w x h pixels.
double FitScale(int w, int h) {
  double margin = std::min({kDrawingMargin, w / 8.0, h / 8.0});
  return std::min((w - 2.0 * margin) / viewer.extent_x, (h - 2.0 * margin) / viewer.extent_y);
}

double Scale(int w, int h) { return FitScale(w, h) * viewer.view.zoom; }

double MaxZoom(int w, int h) {
  double z = kMaxPixelsPerUnit / FitScale(w, h);
  return z >= 1.0 ? std::min(z, kMaxZoom) : 1.0;
}

// The drawing point at a window position (x right, y up, in pixels).
void ToDrawing(double px, double py, int w, int h, double* x, double* y) {
  double s = Scale(w, h);
  *x = viewer.view.cx + viewer.dir_x * (px - w / 2.0) / s;
  *y = viewer.view.cy + viewer.dir_y * (py - h / 2.0) / s;
}

void KeepCentreOnDrawing() {
  const Bounds& b = viewer.bounds;
  viewer.view.cx = std::clamp(viewer.view.cx, std::min(b.minx, b.maxx), std::max(b.minx, b.maxx));
  viewer.view.cy = std::clamp(viewer.view.cy, std::min(b.miny, b.maxy), std::max(b.miny, b.maxy));
}

void FitWholeMaze() {
  viewer.view.cx = viewer.bounds.minx + (viewer.bounds.maxx - viewer.bounds.minx) / 2.0;
  viewer.view.cy = viewer.bounds.miny + (viewer.bounds.maxy - viewer.bounds.miny) / 2.0;
  viewer.view.zoom = 1.0;
}

// Zooms by factor f keeping the drawing point under window position
// (px, py) where it is.
void ZoomAbout(double f, double px, double py) {
  int w = Width(), h = Height();
  double x, y;
  ToDrawing(px, py, w, h, &x, &y);
  viewer.view.zoom = std::clamp(viewer.view.zoom * f, 1.0, MaxZoom(w, h));
  double s = Scale(w, h);
  viewer.view.cx = x - viewer.dir_x * (px - w / 2.0) / s;
  viewer.view.cy = y - viewer.dir_y * (py - h / 2.0) / s;
  KeepCentreOnDrawing();
}

// Moves the picture by (dx, dy) pixels, y downward as the mouse counts.
void MovePicture(double dx, double dy) {
  double s = Scale(Width(), Height());
  viewer.view.cx -= viewer.dir_x * dx / s;
  viewer.view.cy += viewer.dir_y * dy / s;
  KeepCentreOnDrawing();
}

void Redraw() {
  glutSetWindow(viewer.window);
  glutPostRedisplay();
}

Vertex Relative(const Point* p) {
  return {static_cast<float>(p->x - viewer.origin_x), static_cast<float>(p->y - viewer.origin_y)};
}

void AddTriangle(const Triangle* t, std::vector<Vertex>* out) {
  for (const Point* p : t->vertex) out->push_back(Relative(p));
}

// Finds the cells' extent, lists the ends, fills the wall buffer tile by
// tile and builds the click lookups.
void SetUpMesh() {
  const FinishedMaze& maze = *viewer.maze;
  const std::vector<Triangle*>& cells = maze.cells;
  double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
  for (const Triangle* t : cells) {
    for (const Point* p : t->vertex) {
      minx = std::min(minx, p->x);
      maxx = std::max(maxx, p->x);
      miny = std::min(miny, p->y);
      maxy = std::max(maxy, p->y);
    }
  }
  if (cells.empty()) minx = maxx = miny = maxy = 0.0;
  viewer.origin_x = minx + (maxx - minx) / 2.0;
  viewer.origin_y = miny + (maxy - miny) / 2.0;

  viewer.ends.clear();
  if (maze.from >= 0) AddTriangle(cells[maze.from], &viewer.ends);
  if (maze.to >= 0) AddTriangle(cells[maze.to], &viewer.ends);

  // Tiles: each cell goes to the tile of its first vertex; a tile's box
  // covers all its cells, so it is drawn whenever any of its walls may show.
  int side = static_cast<int>(std::ceil(std::sqrt(cells.size() / kCellsPerTile)));
  side = std::clamp(side, 1, kMaxTileSide);
  double step_x = (maxx - minx) / side, step_y = (maxy - miny) / side;
  auto tile_of = [&](const Triangle* t) {
    auto square = [side](double v, double origin, double step) {
      double s = step > 0.0 ? std::floor((v - origin) / step) : 0.0;
      return s > 0.0 ? std::min(static_cast<int>(std::min(s, 1e9)), side - 1) : 0;
    };
    return square(t->vertex[0]->y, miny, step_y) * side + square(t->vertex[0]->x, minx, step_x);
  };
  viewer.tiles.assign(static_cast<size_t>(side) * side, Tile());
  std::vector<GLint> fill(viewer.tiles.size() + 1, 0);
  for (size_t i = 0; i < cells.size(); ++i) {
    const Triangle* t = cells[i];
    Tile& tile = viewer.tiles[tile_of(t)];
    for (int k = 0; k < 3; ++k)
      if (maze.walls[i] & kWallFlag[k]) tile.count += 2;
    for (const Point* p : t->vertex) {
      tile.minx = std::min(tile.minx, p->x);
      tile.maxx = std::max(tile.maxx, p->x);
      tile.miny = std::min(tile.miny, p->y);
      tile.maxy = std::max(tile.maxy, p->y);
    }
  }
  for (size_t i = 0; i < viewer.tiles.size(); ++i) {
    viewer.tiles[i].first = fill[i];
    fill[i + 1] = fill[i] + viewer.tiles[i].count;
  }
  std::vector<Vertex> walls(static_cast<size_t>(fill.back()));
  for (size_t i = 0; i < cells.size(); ++i) {
    const Triangle* t = cells[i];
    GLint& next = fill[tile_of(t)];
    for (int k = 0; k < 3; ++k) {
      if (!(maze.walls[i] & kWallFlag[k])) continue;
      walls[next++] = Relative(t->vertex[EdgeTable.first[k]]);
      walls[next++] = Relative(t->vertex[EdgeTable.second[k]]);
    }
  }
  for (size_t i = 0; i < viewer.tiles.size(); ++i) fill[i] = viewer.tiles[i].first;

  glGenBuffers(1, &viewer.wall_buffer);
  glBindBuffer(GL_ARRAY_BUFFER, viewer.wall_buffer);
  glBufferData(GL_ARRAY_BUFFER, walls.size() * sizeof(Vertex), walls.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &viewer.route_buffer);
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  BuildCellIndex(cells, &viewer.index);
  // Every route the clicks ask for comes from this one search, made before
  // the first frame rather than on the first click.
  if (maze.from >= 0) SearchRoutes(maze, maze.from, &viewer.maze->routes);
  viewer.on_route.assign(cells.size(), 0);
  viewer.ready = true;
}

// Fills the route buffer with the route to the clicked cell and, when asked
// for, the route to the green cell, each from its far end back to the red
// cell; cells on both routes are drawn once.
void FillRoutes() {
  FinishedMaze* maze = viewer.maze;
  std::vector<int32_t> clicked, solution;
  if (viewer.shown >= 0) RouteFrom(maze, static_cast<int32_t>(viewer.shown), &clicked);
  std::vector<Vertex> vertices;
  for (auto c = clicked.rbegin(); c != clicked.rend(); ++c) {
    viewer.on_route[*c] = 1;
    AddTriangle(maze->cells[*c], &vertices);
  }
  if (viewer.solution && maze->to >= 0) {
    RouteFrom(maze, maze->to, &solution);
    for (auto c = solution.rbegin(); c != solution.rend(); ++c)
      if (!viewer.on_route[*c]) AddTriangle(maze->cells[*c], &vertices);
  }
  for (int32_t c : clicked) viewer.on_route[c] = 0;
  viewer.route_vertices = static_cast<GLsizei>(vertices.size());
  glBindBuffer(GL_ARRAY_BUFFER, viewer.route_buffer);
  glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(Vertex), vertices.data(), GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  viewer.dirty = false;
}

void DrawBuffer(GLuint buffer, GLenum mode, GLint first, GLsizei count) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glVertexPointer(2, GL_FLOAT, 0, nullptr);
  glDrawArrays(mode, first, count);
}

// The walls of the tiles that reach into the drawing box [x0, x1] x [y0, y1];
// neighbouring tiles of a row lie side by side in the buffer and go in one
// range.
void DrawWalls(double x0, double y0, double x1, double y1) {
  viewer.draw_first.clear();
  viewer.draw_count.clear();
  GLint run_end = -1;
  for (const Tile& t : viewer.tiles) {
    if (t.count == 0 || t.minx > x1 || t.maxx < x0 || t.miny > y1 || t.maxy < y0) continue;
    if (t.first == run_end) {
      viewer.draw_count.back() += t.count;
    } else {
      viewer.draw_first.push_back(t.first);
      viewer.draw_count.push_back(t.count);
    }
    run_end = t.first + t.count;
  }
  if (viewer.draw_first.empty()) return;
  glBindBuffer(GL_ARRAY_BUFFER, viewer.wall_buffer);
  glVertexPointer(2, GL_FLOAT, 0, nullptr);
  glMultiDrawArrays(GL_LINES, viewer.draw_first.data(), viewer.draw_count.data(),
                    static_cast<GLsizei>(viewer.draw_first.size()));
}

void Display() {
  try {
    glutSetWindow(viewer.window);
    if (!viewer.ready) SetUpMesh();
    if (viewer.dirty) FillRoutes();
    glDrawBuffer(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT);
    int w = Width(), h = Height();
    glViewport(0, 0, w, h);
    double s = Scale(w, h);
    double half_w = w / (2.0 * s), half_h = h / (2.0 * s);
    double cx = viewer.view.cx - viewer.origin_x, cy = viewer.view.cy - viewer.origin_y;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(cx - viewer.dir_x * half_w, cx + viewer.dir_x * half_w, cy - viewer.dir_y * half_h,
            cy + viewer.dir_y * half_h, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (viewer.antialias) {
      glEnable(GL_BLEND);
      glEnable(GL_LINE_SMOOTH);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    } else {
      glDisable(GL_BLEND);
      glDisable(GL_LINE_SMOOTH);
      glBlendFunc(GL_ONE, GL_ZERO);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    // Routes under the end cells, walls over everything.
    if (viewer.route_vertices > 0) {
      glColor3d(0.0, 0.1, 0.5);
      DrawBuffer(viewer.route_buffer, GL_TRIANGLES, 0, viewer.route_vertices);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexPointer(2, GL_FLOAT, 0, viewer.ends.data());
    if (!viewer.ends.empty()) {
      glColor3d(1.0, 0.0, 0.0);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glColor3d(0.0, 1.0, 0.0);
      glDrawArrays(GL_TRIANGLES, 3, static_cast<GLsizei>(viewer.ends.size()) - 3);
    }
    glColor3d(1.0, 1.0, 1.0);
    double pad = 1.0 / s;  // a line reaches half a pixel beyond its ends
    DrawWalls(viewer.view.cx - half_w - pad, viewer.view.cy - half_h - pad,
              viewer.view.cx + half_w + pad, viewer.view.cy + half_h + pad);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glutSwapBuffers();
    glFlush();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

// Ends the event loop; ViewMaze returns once the current event is handled.
void Quit() {
  if (viewer.wall_buffer != 0) glDeleteBuffers(1, &viewer.wall_buffer);
  if (viewer.route_buffer != 0) glDeleteBuffers(1, &viewer.route_buffer);
  viewer.wall_buffer = viewer.route_buffer = 0;
  glutLeaveMainLoop();
}

// Carves the mesh again in style, from the random source as it stood
// before the maze was first made, and sets everything shown up afresh. A
// carving that fails (the uniform one can give up) has said why; the maze
// is then carved again as it was.
void Recarve(const MazeStyle& style) {
  Random random = viewer.carving.random;
  if (CreateMaze(*viewer.tree, &random, style, viewer.maze) == 0) {
    viewer.carving.style = style;
  } else {
    std::fputs("Error creating maze\n", stderr);
    random = viewer.carving.random;
    CreateMaze(*viewer.tree, &random, viewer.carving.style, viewer.maze);
  }
  if (viewer.wall_buffer != 0) glDeleteBuffers(1, &viewer.wall_buffer);
  if (viewer.route_buffer != 0) glDeleteBuffers(1, &viewer.route_buffer);
  viewer.wall_buffer = viewer.route_buffer = 0;
  viewer.route_vertices = 0;
  viewer.selected = viewer.shown = -1;
  viewer.dirty = true;
  viewer.ready = false;
}

// The position of the maze's carving and braid share among those offered
// (the first when the command line asked for another share).
int CarvingAt() {
  for (int k = 0; k < kCarvingCount; ++k)
    if (kCarveStyles[k].value == viewer.carving.style.carve) return k;
  return 0;
}

int BraidAt() {
  for (int k = 0; k < 4; ++k)
    if (kBraids[k].share == viewer.carving.style.braid) return k;
  return 0;
}

void CarveAs(int carving, int braid) {
  MazeStyle style = viewer.carving.style;
  style.carve = kCarveStyles[carving].value;
  style.braid = kBraids[braid].share;
  Recarve(style);
}

// The keyboard and the menu send the same characters.
void Command(int code) {
  switch (std::tolower(code & 0xFF)) {
    case 'a':
      viewer.antialias = !viewer.antialias;
      break;
    case 's':
      viewer.solution = !viewer.solution;
      viewer.dirty = true;
      break;
    case '0':
      FitWholeMaze();
      break;
    case '+':
    case '=':
      ZoomAbout(kZoomStep, Width() / 2.0, Height() / 2.0);
      break;
    case '-':
      ZoomAbout(1.0 / kZoomStep, Width() / 2.0, Height() / 2.0);
      break;
    case 'c':
      if (viewer.carving.offered) CarveAs((CarvingAt() + 1) % kCarvingCount, BraidAt());
      break;
    case 'b':
      if (viewer.carving.offered) CarveAs(CarvingAt(), (BraidAt() + 1) % 4);
      break;
    case 'q':
      Quit();
      return;
    default:
      break;
  }
  Redraw();
}

void Keyboard(unsigned char key, int, int) { Command(key); }

void Menu(int value) {
  try {
    if (value >= kBraidValue) {
      CarveAs(CarvingAt(), value - kBraidValue);
      Redraw();
    } else if (value >= kCarveValue) {
      CarveAs(value - kCarveValue, BraidAt());
      Redraw();
    } else {
      Command(value);
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

// The arrow keys move the view an eighth of the window that way.
void Special(int key, int, int) {
  double dx = Width() / 8.0, dy = Height() / 8.0;
  switch (key) {
    case GLUT_KEY_LEFT:
      MovePicture(dx, 0.0);
      break;
    case GLUT_KEY_RIGHT:
      MovePicture(-dx, 0.0);
      break;
    case GLUT_KEY_UP:
      MovePicture(0.0, dy);
      break;
    case GLUT_KEY_DOWN:
      MovePicture(0.0, -dy);
      break;
    default:
      return;
  }
  Redraw();
}

// Selects the first cell in in-order that meets the 8 x 8 pixel square
// around the pointer.
void Select(int x, int y) {
  if (!viewer.ready) return;  // no frame yet, so nothing to click on
  int w = Width(), h = Height();
  double x0, y0, x1, y1;
  ToDrawing(x - kPickSize / 2.0, (h - y) - kPickSize / 2.0, w, h, &x0, &y0);
  ToDrawing(x + kPickSize / 2.0, (h - y) + kPickSize / 2.0, w, h, &x1, &y1);
  long hit =
      FirstCellMeeting(viewer.index, viewer.maze->cells,
                       {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
  if (hit < 0) {
    // The route stays as it was, and so does the screen.
    viewer.selected = -1;
    return;
  }
  if (hit != viewer.selected) {
    viewer.selected = viewer.shown = hit;
    viewer.dirty = true;
  }
  Redraw();
}

void Mouse(int button, int state, int x, int y) {
  try {
    if (button == GLUT_LEFT_BUTTON) {
      if (state == GLUT_DOWN) {
        viewer.pressed = true;
        viewer.dragging = false;
        viewer.press_x = viewer.last_x = x;
        viewer.press_y = viewer.last_y = y;
      } else if (viewer.pressed) {
        viewer.pressed = false;
        if (!viewer.dragging) Select(x, y);
        viewer.dragging = false;
      }
    } else if ((button == kWheelUp || button == kWheelDown) && state == GLUT_DOWN) {
      ZoomAbout(button == kWheelUp ? kZoomStep : 1.0 / kZoomStep, x + 0.5, Height() - y - 0.5);
      Redraw();
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void Wheel(int, int direction, int x, int y) {
  ZoomAbout(direction > 0 ? kZoomStep : 1.0 / kZoomStep, x + 0.5, Height() - y - 0.5);
  Redraw();
}

void Motion(int x, int y) {
  if (!viewer.pressed) return;
  if (!viewer.dragging && std::abs(x - viewer.press_x) <= kDragSlop &&
      std::abs(y - viewer.press_y) <= kDragSlop)
    return;
  viewer.dragging = true;
  MovePicture(x - viewer.last_x, y - viewer.last_y);
  viewer.last_x = x;
  viewer.last_y = y;
  Redraw();
}

// The view keeps its centre and zoom, so the window shows the same part of
// the maze at the new size.
void Reshape(int, int) { Redraw(); }

// An axis of the rectangle: its size (1 when empty or not a number) and its
// direction.
void Axis(double lo, double hi, double* extent, double* dir) {
  double e = hi - lo;
  *dir = e < 0.0 ? -1.0 : 1.0;
  e = std::fabs(e);
  *extent = e > 0.0 && std::isfinite(e) ? e : 1.0;
}

}  // namespace

void InitViewer(int* argc, char** argv) { glutInit(argc, argv); }

int ViewMaze(TriangleTree* tree, FinishedMaze* maze, const Bounds& bounds,
             const ViewerCarving& carving) {
  viewer = Viewer();
  viewer.carving = carving;
  viewer.tree = tree;
  viewer.maze = maze;
  viewer.bounds = bounds;
  Axis(bounds.minx, bounds.maxx, &viewer.extent_x, &viewer.dir_x);
  Axis(bounds.miny, bounds.maxy, &viewer.extent_y, &viewer.dir_y);
  FitWholeMaze();

  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  int width, height;
  WindowSize(&width, &height);
  glutInitWindowSize(width, height);
  glutInitWindowPosition(kWindowX, kWindowY);
  viewer.window = glutCreateWindow("maze");
  glutSetWindowTitle("maze");
  glutSetWindow(viewer.window);

  glutDisplayFunc(Display);
  glutKeyboardFunc(Keyboard);
  glutSpecialFunc(Special);
  glutMouseFunc(Mouse);
  glutMouseWheelFunc(Wheel);
  glutMotionFunc(Motion);
  glutReshapeFunc(Reshape);
  int carvings = 0, braids = 0;
  if (carving.offered) {
    carvings = glutCreateMenu(Menu);
    for (int k = 0; k < kCarvingCount; ++k)
      glutAddMenuEntry(NotedWord(kCarveStyles[k], false).c_str(), kCarveValue + k);
    braids = glutCreateMenu(Menu);
    for (int k = 0; k < 4; ++k) glutAddMenuEntry(kBraids[k].name, kBraidValue + k);
  }
  glutCreateMenu(Menu);
  glutAddMenuEntry("[A] Toggle antialiasing", 'a');
  glutAddMenuEntry("[S] Toggle solution", 's');
  glutAddMenuEntry("[0] Fit whole maze", '0');
  if (carving.offered) {
    glutAddSubMenu("[C] Carve again", carvings);
    glutAddSubMenu("[B] Braid", braids);
  }
  glutAddMenuEntry("[Q] Quit", 'q');
  glutAttachMenu(GLUT_RIGHT_BUTTON);
  glutAttachMenu(GLUT_MIDDLE_BUTTON);

  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_NORMALIZE);
  glLineWidth(1.0f);

  // Quitting, or closing the window, hands control back to the run.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutMainLoop();
  viewer = Viewer();
  return 0;
}
