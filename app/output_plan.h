// The output plan: which files the -o options stand for (a book of SVG or
// PNG pages puts each maze in a numbered file of its own), the checks those
// files must pass before any is created, and their creation. The option
// parser hands over the options the plan looks at, in command-line order;
// each check prints one line on standard output and refuses the command
// line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/run_config.h"

// An option of the command line that the plan looks at.
struct PlanOption {
  enum Kind {
    kOutput,     // -o, with its one or two names
    kPointFile,  // a point source that reads the file it names
    kViewer,     // -g: the maze is shown, no page is written
  } kind;
  const char* names[2];
  int count;  // names given
};

// The format of an output named name (none for standard output): --format's,
// else the name's.
Format FormatOfOutput(const RunConfig& config, const char* name);

// Whether a book puts the pages of format in numbered files, one per maze.
bool NumberedFormat(Format format);

// The name of maze number (from 1) of count for an output named name:
// "-" and the number, zero-padded to the width of count, before the final
// extension of the file's name ("maze.svg", 7, 100: "maze-007.svg"), or at
// its end when it has none.
std::string NumberedName(const std::string& name, int number, int count);

// Checks the files of options, with config as the options that set values
// leave it, before anything is created, in this order: a book (--count above
// 1) refuses -g, a point file that is a pipe, and SVG or PNG pages where
// numbered files can not go; an output that is one of the point files (the
// same file, whatever the path, or a file to be made where a point file is
// named) is refused; --answers=after and none take one output name, after
// one of PostScript or PDF; the answer can not go to the maze's own file; a
// page in a format this build does not write is refused.
// Returns 0, or 1 after the line of the first problem.
int OutputPlanProblem(const RunConfig& config, const std::vector<PlanOption>& options);

// Whether the files of the names config->named_outputs holds so far would
// be opened, for a command line stopped at a later option: the first that
// would not gives its "Can not create" line, as it did when files were
// created as they were met, but nothing is left behind. *probed counts the
// names tested already. Returns 0, or 1 after that line.
int ProbeOutputs(const RunConfig& config, size_t* probed);

// Creates the files of every -o in command-line order; output and solution
// keep theirs open, the others are closed, created and empty. When one
// cannot be created, the ones made before it are removed again. Returns 0,
// or 1 after the "Can not create" line.
int CreateOutputs(RunConfig* config);
