// The command line and the process-wide run state it configures.
#pragma once

#include <cstdio>

#include "core/records.h"
#include "triangulation/triangle_tree.h"

struct RunState {
  Bounds bounds;
  std::FILE* output;        // stdout, a created file, or none after -g
  std::FILE* solution;      // the second -o file, or none
  const char* output_name;  // for messages; none for standard output
  const char* solution_name;
  bool viewer;
  Point* points;
  TriangleTree tree;
};

extern RunState run;

// Reads the command line in two passes: the first validates every option
// and applies the configuring ones (rectangle, seed, output files, viewer),
// the second runs the point sources in command-line order. Problems of the
// first pass print one message on standard output. Returns 0 to go on,
// non-zero to stop with status 1.
int ParseOptions(int argc, char** argv);

// Closes the output and solution streams that are files and forgets them.
// Returns 0, or 1 when a close fails (the name is reported on stderr).
int CloseStreams();

// atoi's rule without its undefined overflow: strtol, truncated to int.
int ToInt(const char* text);
