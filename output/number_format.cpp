#include "output/number_format.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kSlots = 4096;

// Writes x at out; returns the end. Whole numbers below 10^6 in magnitude
// print as integers (also under "%g"), the rest through to_chars, whose
// general format with precision 6 is "%g".
char* Format(char* out, char* limit, double x) {
  if (x > -1e6 && x < 1e6 && x != 0.0) {
    int32_t whole = static_cast<int32_t>(x);
    if (static_cast<double>(whole) == x) return std::to_chars(out, limit, whole).ptr;
  }
#if defined(__cpp_lib_to_chars)
  return std::to_chars(out, limit, x, std::chars_format::general, 6).ptr;
#else
  // Libraries without floating-point to_chars (emscripten's): the program
  // never sets a locale, so "%g" prints the same digits.
  int n = std::snprintf(out, static_cast<size_t>(limit - out), "%g", x);
  return n > 0 ? out + n : out;
#endif
}

}  // namespace

void AppendNumber(std::string* out, double x) {
  char digits[32];
  out->append(digits, Format(digits, digits + sizeof digits, x));
}

static_assert(sizeof(NumberCache::Slot::text) <= kNumberRoom, "a slot's text fits the room");

char* WriteNumber(char* out, double x, NumberCache* cache) {
  if (cache->slots.empty()) cache->slots.assign(kSlots, NumberCache::Slot{0, 0, {}});
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  NumberCache::Slot& slot = cache->slots[(bits * 0x9E3779B97F4A7C15u) >> 52];
  if (slot.length == 0 || slot.bits != bits) {
    slot.bits = bits;
    slot.length =
        static_cast<uint8_t>(Format(slot.text, slot.text + sizeof slot.text, x) - slot.text);
  }
  // The whole slot, whatever its length: a copy of fixed size is cheaper.
  std::memcpy(out, slot.text, sizeof slot.text);
  return out + slot.length;
}

void AppendNumber(std::string* out, double x, NumberCache* cache) {
  char text[kNumberRoom];
  out->append(text, WriteNumber(text, x, cache));
}
