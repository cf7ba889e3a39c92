// Test support: reads the window dumps that xwd writes (X Window Dump,
// version 7) into plain 8-bit RGB pixels.
#pragma once

#include <string>

#include "testing/image.h"

// Decodes a dump of a TrueColor or DirectColor window with 24 or 32 bits
// per pixel. Returns 0, or 1 when the data is not such a dump (*why says
// what is wrong; *image may then hold part of it).
int ReadXwd(const std::string& data, Image* image, std::string* why);
