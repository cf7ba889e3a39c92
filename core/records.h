// The records every stage hands to the next: points, the triangles that are
// both mesh faces and maze cells, the drawing rectangle (and its widening to
// hold a point), the edge numbering and the triangle flag bits. Field order
// and meaning are fixed; the stages are free functions over these records.
#pragma once

#include <cstdint>

struct TriangleRef;
struct Triangle;

struct Point {
  int32_t index;  // output number, -1 when no triangle uses it
  double x;
  double y;                // grows upward
  Point* next;             // next (older) point of the list
  TriangleRef* triangles;  // triangles using this point, newest first
};

struct TriangleRef {
  Triangle* triangle;
  TriangleRef* next;
};

struct Triangle {
  int32_t serial;  // legalization serial, later the union-find parent index
  uint32_t flags;
  double key;  // v2.x + v1.x + v0.x, summed in that order
  Point* vertex[3];
  double cx, cy;  // circumcentre
  double r2;      // squared circumradius, measured from vertex 0
  Triangle* left;
  Triangle* right;
  Triangle* neighbor[3];  // neighbor[k] shares edge k
};

struct Bounds {
  double minx, miny, maxx, maxy;
};

// Lowers or raises the sides of *bounds so that it contains (x, y).
inline void WidenBounds(Bounds* bounds, double x, double y) {
  if (x < bounds->minx) bounds->minx = x;
  if (x > bounds->maxx) bounds->maxx = x;
  if (y < bounds->miny) bounds->miny = y;
  if (y > bounds->maxy) bounds->maxy = y;
}

constexpr Bounds kDefaultBounds = {72.0, 72.0, 540.0, 720.0};

// Edge k joins vertex slots first[k] and second[k]; it is the edge opposite
// vertex k.
struct EdgeTableType {
  int first[3];
  int second[3];
};
constexpr EdgeTableType EdgeTable = {{1, 0, 0}, {2, 2, 1}};

enum : uint32_t {
  FLAG_OPEN0 = 1,
  FLAG_OPEN1 = 2,
  FLAG_OPEN2 = 4,
  FLAG_WALL0 = 8,
  FLAG_WALL1 = 16,
  FLAG_WALL2 = 32,
  FLAG_MARK = 64,
  FLAG_END = 128,
  FLAG_GOAL = 256,  // on the goal's end cell, so that start and goal can be told apart
};

constexpr uint32_t kOpenFlag[3] = {FLAG_OPEN0, FLAG_OPEN1, FLAG_OPEN2};
constexpr uint32_t kWallFlag[3] = {FLAG_WALL0, FLAG_WALL1, FLAG_WALL2};
