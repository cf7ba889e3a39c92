// The output plan: which files the -o options of a command line stand for
// (a book of SVG or PNG pages puts each maze in a numbered file of its own)
// and which of them get pages, the checks those files must pass before any
// is created, and their creation, which the run sequence does once the
// whole command line is accepted. Each check prints one line on standard
// output and refuses the command line.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/output_file.h"

// The files of a run, held open from their creation to the end of the run.
struct OutputPlan {
  OutputFile output;          // standard output unless -o
  bool has_solution = false;  // -o named a second file
  OutputFile solution;
  // With a count above 1 an SVG or PNG output is one file per maze,
  // numbered from its name (maze.svg: maze-001.svg, ...); these are the
  // files created, in maze order, and output or solution only keeps the
  // name.
  std::vector<OutputFile> numbered_output, numbered_solution;
  std::deque<std::string> numbered_names;  // what their names point to
};

// The format of an output named name (none for standard output): --format's,
// else the name's.
Format FormatOfOutput(const CommandLine& line, const char* name);

// Whether a book puts the pages of format in numbered files, one per maze.
bool NumberedFormat(Format format);

// The name of maze number (from 1) of count for an output named name:
// "-" and the number, zero-padded to the width of count, before the final
// extension of the file's name ("maze.svg", 7, 100: "maze-007.svg"), or at
// its end when it has none.
std::string NumberedName(const std::string& name, int number, int count);

// Checks the files of line before anything is created, in this order: a
// book (--count above 1) refuses -g, a point file that is a pipe, and SVG or
// PNG pages where numbered files can not go; an output that is one of the
// point files (the same file, whatever the path, or a file to be made where
// a point file is named) is refused; --answers=after and none take one
// output name, after one of PostScript or PDF; the answer can not go to the
// maze's own file; a page in a format this build does not write is
// refused. Returns 0, or 1 after the line of the first problem.
int OutputPlanProblem(const CommandLine& line);

// Whether the files of the first `outputs` -o options of line would be
// opened, for a command line refused at a later option: the first that
// would not gives its "Can not create" line, as it would when created, but
// nothing is left behind. Returns 0, or 1 after that line.
int ProbeOutputs(const CommandLine& line, int outputs);

// Creates the files of every -o of line in command-line order into *plan:
// the output and the answer file the last -o options name (none after a
// later -g) keep theirs open, the others are closed, created and empty.
// When one cannot be created, the ones made before it are removed again
// and *plan is left empty. Returns 0, or 1 after the "Can not create" line.
int CreateOutputs(const CommandLine& line, OutputPlan* plan);

// Closes the descriptors *plan holds, the numbered files of a book among
// them, and forgets them.
void CloseOutputs(OutputPlan* plan);

// At the end of a run: removes the files of *plan that the run created and
// that got no page (a failed maze's file, a book's numbered file of a
// failed maze), as RemoveUnwrittenOutput does, then closes the rest as
// CloseOutputs. The files CreateOutputs left created and empty (an -o
// replaced by a later one, or before -g) are not in *plan and stay.
void RemoveUnwrittenOutputs(OutputPlan* plan);
