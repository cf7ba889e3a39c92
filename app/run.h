// The run sequence: the command line read and checked, the output files
// probed and created, point sources, triangulation, maze, then the viewer or
// the pages, and the release of everything.
#pragma once

#include "app/command_line.h"
#include "app/options.h"
#include "app/output_plan.h"

enum ParseResult {
  kParseRun,     // go on with the run
  kParseDone,    // --help or --version answered: stop with status 0
  kParseFailed,  // a bad option, reported on standard output: stop with status 1
};

// Reads and checks the command line into *line, and with plan (may be none)
// creates its output files into *plan, stopping at the first problem with
// one line on standard output, in this order: a refused option that sets a
// value (or the page's room, or the ends' places), the output plan's checks
// (OutputPlanProblem), a refused option that stands in order (after the
// "Can not create" line of a file of an -o before it, which is probed and
// not left behind), then the files' creation. --help and --version print
// their answer and create nothing. Without plan nothing is probed or
// created. No file is created or changed when any option is refused, and
// when one file cannot be created the ones made before it are removed
// again. refused (may be none) gets what was wrong with a refused option
// (app/options.h), and is left empty (no line) for any other stop.
ParseResult AcceptCommandLine(int argc, char** argv, CommandLine* line, OutputPlan* plan,
                              OptionProblem* refused = nullptr);

// Runs trimaze on the command line and returns the process exit status.
int RunTrimaze(int argc, char** argv);
