// Publishing: the pages of one command line's mazes, decided here once for
// the program and the web module alike. A single maze is a book of one
// maze. Books: many mazes from one command line, with the seeds seed, seed + 1,
// ..., each exactly the maze a run with -d set to its seed makes. The
// mazes are made on several threads at once, each in a run of its own, and
// written in maze order as they are done, so the output is the same
// whatever the number of threads; a few mazes per thread are held at most.
// PostScript and PDF outputs hold all pages in one file; SVG and PNG go to
// the numbered files that the options created. Which output carries the
// answer follows --answers: with one output it shows the route unless none;
// with two, the second; after, a second page of each maze after all of
// them, in the same file.
#pragma once

#include <cstdint>
#include <string>

#include "app/command_line.h"
#include "app/maze_run.h"
#include "app/output_plan.h"
#include "core/progress.h"
#include "output/formats.h"

// Makes and writes the book of line.count mazes from seed on line.jobs
// threads (one per core when 0) into the files of plan. Each maze's
// messages go to standard error together, in maze order, every line headed
// by the maze's number and seed when there are several. A maze that fails
// leaves no page; the others are written. Returns the exit status: 1 when
// any maze or any write failed, else 0. progress (may be none) counts the
// mazes written, or follows the stages of a single maze (--count 1 and the
// answers not after it), whose messages go to standard error as they come
// and whose page is written straight to each file. With leave_maze, a
// single maze's mesh is not freed, for a process that ends right after (see
// app/run.cpp).
int RunBook(const CommandLine& line, const OutputPlan& plan, uint32_t seed, Progress* progress,
            bool leave_maze = false);

// The drawing of maze number (from 1) of line, made with seed (MakeMaze,
// app/maze_run.h), as every page of it shows it: with --label, its caption
// under it. Returns 0, or 1 after "Out of memory" on MessageStream()
// (core/messages.h).
int DrawMaze(const CommandLine& line, const MazeRun& run, uint32_t seed, int number, Pages* pages);

// Whether pages can be written in format: 0, or 1 after "Can not write
// NAME: reason" on MessageStream() (core/messages.h), name being the file's
// name as messages give it.
int CheckPage(const Pages& pages, Format format, const std::string& name);
