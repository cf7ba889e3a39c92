// Storage that belongs to one thread's maze, since a book makes several
// mazes at once, one per thread. The WebAssembly build has a single thread
// and no thread-local storage, so there it is plain static storage.
#pragma once

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define TRIMAZE_PER_THREAD
#else
#define TRIMAZE_PER_THREAD thread_local
#endif
