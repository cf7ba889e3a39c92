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
// "--name=value" or "--name value". An unknown letter stands for the help
// text, an unknown long option for one line naming it.
#pragma once

#include <cstdint>
#include <string>

#include "app/command_line.h"

// What reading the command line found.
enum class Reading {
  kRun,      // a command line to run
  kHelp,     // --help answers it: PrintHelp(true)
  kVersion,  // --version answers it: PrintVersion()
  kRefused,  // an option was refused: the OptionProblem says which
};

// A refused command line: which option, which value, why, and the one line
// that says what is wrong, as the program prints it. A front end that shows
// the fault beside its control reads this, not the line.
struct OptionProblem {
  enum Reason {
    kBadValue,      // the value is not one the option takes
    kUnknown,       // no option has this name or letter
    kNoValue,       // the option takes no value, and one was given
    kMissingValue,  // the command line ends before the values the option needs
    kConflict,      // the option's value conflicts with another's (--margin and --page,
                    // --start and --goal)
    kNoOptions,     // no option at all
  } reason = kBadValue;
  std::string option;  // as the user names it ("--format", "-x"); empty for the line as a whole
  std::string value;   // the value refused, as given; empty for none
  std::string line;    // the message, with its newline; empty when the -h text stands for it
  // Where the program reports it among the output plan's own lines
  // (app/output_plan.h). False: before them (an option that sets a value,
  // the page's room, the ends' places). True: after them, where the option
  // stands, after the "Can not create" line of a file an earlier -o names.
  bool in_order = false;
  int outputs_before = 0;  // with in_order: the -o options before the refused one
};

// Reads the command line into *line, checking every option's values, up to
// the first malformed option or the first that answers the command line by
// itself (--help, --version). Touches no file and prints nothing: the
// point sources and the output files are only recorded (RunPointSources,
// points/point_sources.h, runs the sources; the output plan makes the
// files), and --shape's file is read. On kRefused, *problem describes the
// refusal that comes first as the program reports it.
Reading ReadCommandLine(int argc, char** argv, CommandLine* line, OptionProblem* problem);

// Prints the -h text on standard output, with the long options and the
// exit status after it when full (--help).
void PrintHelp(bool full);

// Prints the --version line on standard output.
void PrintVersion();

// A seed: decimal, taken modulo 2^32 (atoi's reading otherwise), so that
// every large seed still gives its own maze.
uint32_t ToSeed(const char* text);
