// Mazes sized in cells: --cells asks for about N cells, --cell-size for
// cells of a length on paper, and a shape named with no point source gets
// an even fill of its own. Each becomes one even fill of the count that
// makes those cells, in a rectangle chosen for it unless -x or -y gives one.
#pragma once

#include "app/command_line.h"
#include "app/options.h"

// The counts --cells takes: below ten there is hardly a maze; above a
// hundred million the points alone outgrow any machine's memory.
constexpr long kFewestCells = 10;
constexpr long kMostCells = 100000000;

// The cells of a shape named with no point source.
constexpr long kShapeCells = 800;

// Adds to line the fill that its --cells, --cell-size or lone --shape asks
// for, and chooses its rectangle when neither -x nor -y is given: in the
// proportions of the shape (of the paper's room without a shape, of the
// default rectangle without either), at least as large as the default one,
// and large enough that the fill's points keep twice their least distance
// apart. Returns 0 (line unchanged when nothing asks for cells); or 1 with
// *problem set when the request conflicts with the rest of line (another
// point source, --cell-size without --page, both --cells and --cell-size)
// or the paper holds too few or too many cells of that size.
int SizeByCells(CommandLine* line, OptionProblem* problem);
