// The run sequence: options, point sources, triangulation, maze, then the
// viewer or the PostScript output, and the release of everything.
#pragma once

// Runs trimaze on the command line and returns the process exit status.
int RunTrimaze(int argc, char** argv);
