// Books: many mazes from one command line, with the seeds seed, seed + 1,
// ..., each exactly the maze a run with -d set to its seed makes. The
// mazes are made on several threads at once, each in a run of its own, and
// written in maze order as they are done, so the output is the same
// whatever the number of threads; a few mazes per thread are held at most.
// PostScript and PDF outputs hold all pages in one file; SVG and PNG go to
// the numbered files that the options created.
#pragma once

#include <cstdint>

#include "app/command_line.h"
#include "app/output_plan.h"
#include "core/progress.h"

// Makes and writes the book of line.count mazes from seed on line.jobs
// threads (one per core when 0) into the files of plan. Each maze's messages go to standard error
// together, in maze order, every line headed by the maze's number and
// seed. A maze that fails leaves no page; the others are written. Returns
// the exit status: 1 when any maze or any write failed, else 0. progress
// (may be none) counts the mazes written.
int RunBook(const CommandLine& line, const OutputPlan& plan, uint32_t seed, Progress* progress);
