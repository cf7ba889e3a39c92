// Which pixels of a silhouette are inside: dark ones (below half of full
// luminance) that are opaque (at least half), so that a drawing in black on
// white or on transparency gives its drawn area.
#pragma once

inline bool DarkAndOpaque(unsigned r, unsigned g, unsigned b, unsigned a) {
  return a >= 128 && 299 * r + 587 * g + 114 * b < 128 * 1000;
}
