// How the two ends of a maze are shown, decided once for every front end
// (the pages, the window, the web page) when the maze is made.
#pragma once

#include "core/words.h"

enum class EndsStyle {
  kCells,     // both end cells red
  kColours,   // the start red, the goal green
  kOpenings,  // as kColours, and a gap in the outer wall at each end that reaches it
};

// The words of --ends.
inline constexpr WordRow<EndsStyle> kEndsStyles[] = {
    {"cells", EndsStyle::kCells, nullptr, "red cells", true},
    {"colours", EndsStyle::kColours, "start red, goal green", "a red start and a green goal",
     false},
    {"openings", EndsStyle::kOpenings, nullptr, "openings in the outer wall", false},
};

// Whether the front ends tell the ends apart by their roles (the start red,
// the goal green, routes measured from the start) rather than by their order
// in the mesh: when the ends are coloured, or when a place was named for
// either (--start, --goal, even the default one).
inline bool EndsByRole(EndsStyle style, bool places_named) {
  return style != EndsStyle::kCells || places_named;
}
