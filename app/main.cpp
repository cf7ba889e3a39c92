#include "app/run.h"

#include "core/sanitizer.h"

#ifdef TRIMAZE_LEAK_CHECKED
// The leak checker of the sanitizer build: fontconfig, which cairo asks for
// the caption's font of a PNG, keeps what it loads for the life of the
// process by design and frees none of it, so its own allocations are not
// reported; everything else still is.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int argc, char** argv) { return RunTrimaze(argc, argv); }
