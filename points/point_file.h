// The point-file reader: picks numbers out of any text and pairs them up as
// x, y. A number is a maximal run of "0123456789.-+eE" (cut at 255
// characters), converted with atof; a final unpaired number is ignored. NUL
// bytes separate numbers like any other character outside the set.
#pragma once

#include "core/records.h"

// Adds the points of the file at path and widens *bounds to contain them.
// A pair that converts to infinity or NaN is skipped with a line on standard
// error. Returns 0 on success (also for a file with no pairs). Returns
// non-zero when the file cannot be opened ("Can not open %s") or read ("Can
// not read %s"), or when memory is exhausted; points read so far stay.
int LoadGrid(Point** points, Bounds* bounds, const char* path);
