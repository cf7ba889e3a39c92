// The interactive viewer. The maze is recorded once into a display list; the
// path from the red end cell to the clicked cell lives in a second list that
// is recorded again only when the selection changes; clicks are resolved in
// OpenGL selection mode against a third list that names every cell.
//
// A cell's selection name is its position in the tree's in-order walk. The
// walk is saved in an array when the pick list is recorded, so a name turns
// back into a triangle by a bounds-checked lookup and a name that is not
// ours is never dereferenced.
#include "viewer/viewer.h"

#include <GL/glut.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/point_list.h"
#include "maze/maze.h"

namespace {

// One hit record is four words (name count, depth min, depth max, name), so
// 64 words hold 16 hits; more make glRenderMode report an overflow.
constexpr GLsizei kSelectionWords = 64;
// Side of the square pick region around the mouse, in pixels.
constexpr double kPickSize = 8.0;

struct Viewer {
  int window = 0;
  TriangleTree* tree = nullptr;
  Point** points = nullptr;
  Bounds bounds = kDefaultBounds;
  bool antialias = false;
  Triangle* selected = nullptr;
  bool dirty = false;
  Triangle* start = nullptr;       // drawn red; every path starts here
  Triangle* second_end = nullptr;  // drawn green
  GLuint maze_list = 0;
  GLuint path_list = 0;
  GLuint pick_list = 0;
  std::vector<Triangle*> pick_cells;  // index = selection name
  GLuint selection[kSelectionWords];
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

void SendVertex(const Point* p) { glVertex3d(p->x, p->y, 0.0); }

void SendTriangle(const Triangle* t) {
  SendVertex(t->vertex[0]);
  SendVertex(t->vertex[1]);
  SendVertex(t->vertex[2]);
}

void SetProjection(bool pick, int x, int y) {
  GLint port[4] = {0, 0, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT)};
  glViewport(port[0], port[1], port[2], port[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (pick) gluPickMatrix(x, port[3] - y, kPickSize, kPickSize, port);
  gluOrtho2D(viewer.bounds.minx, viewer.bounds.maxx, viewer.bounds.miny, viewer.bounds.maxy);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void RecordMazeList() {
  viewer.maze_list = glGenLists(1);
  glNewList(viewer.maze_list, GL_COMPILE_AND_EXECUTE);
  glBegin(GL_TRIANGLES);
  ForEachTriangle(
      *viewer.tree,
      [](Triangle* t, void*) {
        if (!(t->flags & FLAG_END)) return;
        if (viewer.start == nullptr) {
          viewer.start = t;
          glColor3d(1.0, 0.0, 0.0);
        } else {
          viewer.second_end = t;
          glColor3d(0.0, 1.0, 0.0);
        }
        SendTriangle(t);
      },
      nullptr);
  glEnd();
  glColor3d(1.0, 1.0, 1.0);
  glBegin(GL_LINES);
  ForEachTriangle(
      *viewer.tree,
      [](Triangle* t, void*) {
        for (int k = 0; k < 3; ++k) {
          if (!(t->flags & kWallFlag[k])) continue;
          SendVertex(t->vertex[EdgeTable.first[k]]);
          SendVertex(t->vertex[EdgeTable.second[k]]);
        }
      },
      nullptr);
  glEnd();
  glEndList();
}

void RecordPathList() {
  if (viewer.path_list == 0) viewer.path_list = glGenLists(1);
  glNewList(viewer.path_list, GL_COMPILE_AND_EXECUTE);
  ForEachTriangle(
      *viewer.tree, [](Triangle* t, void*) { t->flags &= ~FLAG_MARK; }, nullptr);
  if (viewer.selected != nullptr) {
    MarkPath(viewer.start, viewer.selected);
    glColor3d(0.0, 0.1, 0.5);
    glBegin(GL_TRIANGLES);
    ForEachTriangle(
        *viewer.tree,
        [](Triangle* t, void*) {
          if (t->flags & FLAG_MARK) SendTriangle(t);
        },
        nullptr);
    glEnd();
  }
  glEndList();
  viewer.dirty = false;
}

void RecordPickList() {
  viewer.pick_cells.clear();
  ForEachTriangle(
      *viewer.tree, [](Triangle* t, void*) { viewer.pick_cells.push_back(t); }, nullptr);
  viewer.pick_list = glGenLists(1);
  glNewList(viewer.pick_list, GL_COMPILE_AND_EXECUTE);
  for (size_t name = 0; name < viewer.pick_cells.size(); ++name) {
    glLoadName(static_cast<GLuint>(name));
    glBegin(GL_POLYGON);
    SendTriangle(viewer.pick_cells[name]);
    glEnd();
  }
  glEndList();
}

void Display() {
  try {
    glutSetWindow(viewer.window);
    glDrawBuffer(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT);
    SetProjection(false, 0, 0);
    if (viewer.antialias) {
      glEnable(GL_BLEND);
      glEnable(GL_LINE_SMOOTH);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    } else {
      glDisable(GL_BLEND);
      glDisable(GL_LINE_SMOOTH);
      glBlendFunc(GL_ONE, GL_ZERO);
    }
    if (viewer.maze_list == 0) {
      RecordMazeList();
    } else if (viewer.dirty) {
      RecordPathList();
      glCallList(viewer.maze_list);
    } else {
      if (viewer.path_list != 0) glCallList(viewer.path_list);
      glCallList(viewer.maze_list);
    }
    glutSwapBuffers();
    glFlush();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

[[noreturn]] void Quit() try {
  if (viewer.path_list != 0) glDeleteLists(viewer.path_list, 1);
  if (viewer.maze_list != 0) glDeleteLists(viewer.maze_list, 1);
  if (viewer.pick_list != 0) glDeleteLists(viewer.pick_list, 1);
  FreeTriangles(viewer.tree);
  FreePoints(viewer.points);
  std::exit(0);
} catch (const std::bad_alloc&) {
  OutOfMemory();
}

// The keyboard and the menu send the same characters.
void Command(int code) {
  switch (std::tolower(code & 0xFF)) {
    case 'a':
      viewer.antialias = !viewer.antialias;
      break;
    case 'q':
      Quit();
    default:
      break;
  }
  glutSetWindow(viewer.window);
  glutPostRedisplay();
}

void Keyboard(unsigned char key, int, int) { Command(key); }

void Menu(int value) { Command(value); }

// One selection pass over the 8 x 8 pixels around (x, y); returns the hit
// count, negative when the selection buffer overflowed.
GLint PickTriangle(int x, int y) {
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(0xFFFFFFFF);
  glDrawBuffer(GL_BACK);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  SetProjection(true, x, y);
  if (viewer.pick_list != 0) {
    glCallList(viewer.pick_list);
  } else {
    RecordPickList();
  }
  glFlush();
  return glRenderMode(GL_RENDER);
}

// The triangle named by the first hit record, or none when the name is not
// one of ours.
Triangle* FirstHit() {
  if (viewer.selection[0] == 0) return nullptr;
  GLuint name = viewer.selection[3];
  if (name >= viewer.pick_cells.size()) return nullptr;
  return viewer.pick_cells[name];
}

// Called for presses and releases alike; the menu takes the right and middle
// buttons.
void Mouse(int, int, int x, int y) {
  try {
    glSelectBuffer(kSelectionWords, viewer.selection);
    GLint hits = PickTriangle(x, y);
    if (hits == 0) hits = PickTriangle(x, y);
    Triangle* hit = hits != 0 ? FirstHit() : nullptr;
    if (hit == nullptr) {
      // The path list stays as it was, and so does the screen.
      viewer.selected = nullptr;
      return;
    }
    if (hit != viewer.selected) {
      viewer.selected = hit;
      viewer.dirty = true;
    }
    glutSetWindow(viewer.window);
    glutPostRedisplay();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void Reshape(int, int) {
  glutSetWindow(viewer.window);
  glutPostRedisplay();
}

}  // namespace

void InitViewer(int* argc, char** argv) { glutInit(argc, argv); }

void ViewMaze(TriangleTree* tree, Point** points, const Bounds& bounds) {
  viewer.tree = tree;
  viewer.points = points;
  viewer.bounds = bounds;
  viewer.antialias = false;
  viewer.selected = nullptr;
  viewer.dirty = false;
  viewer.start = nullptr;
  viewer.second_end = nullptr;
  viewer.maze_list = viewer.path_list = viewer.pick_list = 0;

  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowSize(WindowExtent(bounds.maxx - bounds.minx),
                     WindowExtent(bounds.maxy - bounds.miny));
  glutInitWindowPosition(140, 100);
  viewer.window = glutCreateWindow("maze");
  glutSetWindowTitle("maze");
  glutSetWindow(viewer.window);

  glutDisplayFunc(Display);
  glutKeyboardFunc(Keyboard);
  glutMouseFunc(Mouse);
  glutReshapeFunc(Reshape);
  glutCreateMenu(Menu);
  glutAddMenuEntry("[A] Toggle antialiasing", 'a');
  glutAddMenuEntry("[Q] Quit", 'q');
  glutAttachMenu(GLUT_RIGHT_BUTTON);
  glutAttachMenu(GLUT_MIDDLE_BUTTON);

  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_NORMALIZE);
  glLineWidth(1.0f);

  glutMainLoop();
  std::exit(0);  // glutMainLoop does not return; this keeps [[noreturn]] true
}
