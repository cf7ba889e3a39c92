// Standard input, output and error as the process found them.
#pragma once

// Reopens each of descriptors 0, 1 and 2 that is closed on /dev/null, so
// that no file opened later takes its number and receives messages or
// input meant for it, and remembers which were closed. Call first thing.
void SecureStandardStreams();

// True when descriptor fd (0, 1 or 2) was closed when the process started.
bool ClosedAtStart(int fd);
