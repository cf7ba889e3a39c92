#include "app/run.h"
#include "core/sanitizer.h"

#ifdef TRIMAZE_LEAK_CHECKED
// The leak checker of the sanitizer build: fontconfig, which cairo asks for
// the caption's font of a PNG, keeps what it loads for the life of the
// process by design and frees none of it, so its own allocations are not
// reported; nor are libxml2's, which loses the expansion of an SVG's
// internal entity (librsvg parses drawings with it; the renderer's child
// ends by _exit, which runs no leak check, but a drawing parsed in this
// process would be reported). Everything else still is.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libxml2.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int argc, char** argv) { return RunTrimaze(argc, argv); }
