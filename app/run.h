// The run sequence: options, point sources, triangulation, maze, then the
// viewer or the PostScript output, and the release of everything.
#pragma once

#include <cstdint>
#include <string>

#include "app/options.h"

// Runs trimaze on the command line and returns the process exit status.
int RunTrimaze(int argc, char** argv);

// A word as a POSIX shell reads it back: bare when it is made of harmless
// characters, else in single quotes.
std::string ShellWord(const std::string& word);

// The command line that makes the drawing of config with seed again, as
// the vector formats record it: "trimaze -d SEED" and the shaping words.
std::string Recipe(const RunConfig& config, uint32_t seed);
