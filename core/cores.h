// How many processors this process may run on.
#pragma once

// The processors the process may use (its CPU affinity, where the system
// tells it; else the machine's count), at least 1; 1 in the WebAssembly
// build, which has one thread.
int CoreCount();
