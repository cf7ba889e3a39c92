// Test support: which sanitizer the tests were built with (TRIMAZE_ASAN),
// for the tests that cannot run under one (AddressSanitizer reserves
// terabytes of address space, so address-space limits stop it from
// starting).
#pragma once

#include "core/sanitizer.h"
