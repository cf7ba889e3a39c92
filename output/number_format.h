// Numbers for the page, exactly as the C library's "%g" prints them
// (precision 6, fixed notation unless the exponent is below -4 or at least
// 6, trailing zeros dropped), without depending on the locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Appends x to out as "%g" would print it.
void AppendNumber(std::string* out, double x);

// The texts of recently formatted values, by bit pattern: a page repeats its
// coordinates (a grid has one x per column), and formatting is the costly
// part of writing it.
struct NumberCache {
  struct Slot {
    uint64_t bits;
    uint8_t length;  // 0 while the slot is empty
    char text[23];
  };
  std::vector<Slot> slots;  // a power of two of them, filled on first use
};

// AppendNumber through the cache; the text is the same.
void AppendNumber(std::string* out, double x, NumberCache* cache);

// Room enough for any number's text.
constexpr size_t kNumberRoom = 24;

// Writes the text of x through the cache at out, which has room for
// kNumberRoom bytes, and returns its end.
char* WriteNumber(char* out, double x, NumberCache* cache);
