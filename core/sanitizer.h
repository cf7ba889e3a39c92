// Which sanitizers this build runs under, as GCC and Clang each tell it:
// TRIMAZE_ASAN with AddressSanitizer, which reserves terabytes of address
// space (so tests that limit it are skipped), and TRIMAZE_LEAK_CHECKED with
// a leak checker (AddressSanitizer brings one), where a run frees what it
// could otherwise leave to the exit, so that a real leak still shows.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TRIMAZE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRIMAZE_ASAN 1
#endif
#endif

#if defined(TRIMAZE_ASAN)
#define TRIMAZE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(leak_sanitizer)
#define TRIMAZE_LEAK_CHECKED 1
#endif
#endif

#ifdef TRIMAZE_LEAK_CHECKED
constexpr bool kLeakChecked = true;
#else
constexpr bool kLeakChecked = false;
#endif
