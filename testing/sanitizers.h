// Test support: which sanitizer the tests were built with, for the tests
// that cannot run under one (AddressSanitizer reserves terabytes of address
// space, so address-space limits stop it from starting).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TRIMAZE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRIMAZE_ASAN 1
#endif
#endif
