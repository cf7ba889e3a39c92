// How much more memory this process may use, so that work too big for the
// machine is refused before it starts instead of ending in a kill or in
// minutes of swapping.
#pragma once

// The bytes this process may still allocate: the smallest of physical
// memory, its control groups' memory.max and its RLIMIT_AS, less what is in
// use (the resident set, or the group's memory.current). Resident rather
// than virtual size, since a sanitizer's reservations are not memory in use.
double AvailableMemory();

// True when bytes more can be allocated, as far as AvailableMemory knows;
// needs of a mebibyte or less always fit, unchecked.
// bytes is a double so that the product of two large counts cannot wrap.
bool MemoryFits(double bytes);
