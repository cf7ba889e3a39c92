// The command line. Every option is described once, in one table
// (options.cpp): its single letter, its long name, how many values it takes,
// its help lines, its handler and when that runs, whether it goes into the
// drawing's recipe, and the point source it records. Reading, the messages
// for bad options and both help texts are derived from that table, so a new
// option is one row and one handler.
//
// Single-letter options keep their old reading: the letter is an argument's
// second character, lower-cased, whatever its first character ('-U', '/u',
// 'xu' all mean -u). Long options are "--name", with a value as
// "--name=value" or "--name value". An unknown letter prints the help text,
// an unknown long option one line naming it; either stops with status 1.
#pragma once

#include <cstdint>

#include "app/run_config.h"

enum ParseResult {
  kParseRun,     // go on with the run
  kParseDone,    // --help or --version answered: stop with status 0
  kParseFailed,  // a bad option, reported on standard output: stop with status 1
};

// Reads the command line into *config, checking every option, and then
// creates the output files in command-line order (the output plan,
// app/output_plan.h, which also checks them); stops at the first problem
// with one message on standard output. No file is created or changed when
// any option is refused, and when one file cannot be created the ones made
// before it are removed again. An output file that is one of the point files
// (the same file, whatever the path, or a file to be made where a point file
// is named) is refused before anything is created. Point sources are only
// recorded: RunPointSources (points/point_sources.h) runs them.
ParseResult ParseOptions(int argc, char** argv, RunConfig* config);

// A seed: decimal, taken modulo 2^32 (atoi's reading otherwise), so that
// every large seed still gives its own maze.
uint32_t ToSeed(const char* text);
