/*
 * Turns a window dump held in memory into rows of 8-bit RGB pixels. ReadXwd reads the header
 * through Word and leaves the image untouched until the format and size checks have passed. It
 * then assembles each pixel in the dump's byte order, and Channel cuts the three colours out by
 * the header's masks.
 */
#include "testing/xwd_image.h"

namespace {

// Header fields, in file order; each is a big-endian 32-bit word.
enum Field {
  kHeaderSize,
  kFileVersion,
  kPixmapFormat,
  kPixmapDepth,
  kPixmapWidth,
  kPixmapHeight,
  kXOffset,
  kByteOrder,
  kBitmapUnit,
  kBitmapBitOrder,
  kBitmapPad,
  kBitsPerPixel,
  kBytesPerLine,
  kVisualClass,
  kRedMask,
  kGreenMask,
  kBlueMask,
  kBitsPerRgb,
  kColormapEntries,
  kNColors,
  kWindowWidth,
  kWindowHeight,
  kWindowX,
  kWindowY,
  kWindowBorderWidth,
  kFieldCount
};

constexpr uint32_t kZPixmap = 2;
constexpr uint32_t kTrueColor = 4;
constexpr uint32_t kDirectColor = 5;
constexpr size_t kColorEntryBytes = 12;

// Needs four bytes from at on. The cast to uint8_t keeps bytes from 0x80 up from being
// sign-extended over the higher bits.
uint32_t Word(const std::string& data, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[at + i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Scales the bits of pixel under mask to 0..255.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  // An empty mask has no set bit to end the loop below.
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask >> shift & 1)) ++shift;
  uint32_t max = mask >> shift;
  uint32_t value = (pixel & mask) >> shift;
  // With a five-bit mask max is 31, so value 16 gives 4080 / 31 = 131 and 31 gives 255.
  return static_cast<uint8_t>(value * 255 / max);
}

}  // namespace

int ReadXwd(const std::string& data, Image* image, std::string* why) {
  if (data.size() < kFieldCount * 4) {
    *why = "shorter than an XWD header";
    return 1;
  }
  uint32_t h[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i) h[i] = Word(data, static_cast<size_t>(i) * 4);
  if (h[kFileVersion] != 7 || h[kHeaderSize] < kFieldCount * 4 || h[kHeaderSize] > data.size()) {
    *why = "not an XWD version 7 file";
    return 1;
  }
  if (h[kPixmapFormat] != kZPixmap ||
      (h[kVisualClass] != kTrueColor && h[kVisualClass] != kDirectColor) ||
      (h[kBitsPerPixel] != 24 && h[kBitsPerPixel] != 32)) {
    *why = "not a 24- or 32-bit true-colour ZPixmap dump";
    return 1;
  }
  const size_t width = h[kPixmapWidth];
  const size_t height = h[kPixmapHeight];
  const size_t bytes_per_pixel = h[kBitsPerPixel] / 8;
  const size_t line = h[kBytesPerLine];
  // The stated header size may exceed the fixed fields, so the pixels are found from it.
  const size_t start = h[kHeaderSize] + static_cast<size_t>(h[kNColors]) * kColorEntryBytes;
  // Dividing the remaining bytes by the row length avoids a product that could overflow. A row
  // length of 0 reaches the division only when width is 0.
  if (width > 1 << 15 || height > 1 << 15 || line < width * bytes_per_pixel ||
      start > data.size() || (data.size() - start) / (line == 0 ? 1 : line) < height) {
    *why = "image data truncated or inconsistent";
    return 1;
  }

  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pixels.resize(width * height);
  const bool msb_first = h[kByteOrder] == 1;
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const size_t at = start + y * line + x * bytes_per_pixel;
      uint32_t pixel = 0;
      for (size_t i = 0; i < bytes_per_pixel; ++i) {
        uint32_t byte = static_cast<uint8_t>(data[at + i]);
        // Bytes 11 22 33 (hex) become 0x112233 with the most significant first, else 0x332211.
        pixel |= msb_first ? byte << (8 * (bytes_per_pixel - 1 - i)) : byte << (8 * i);
      }
      image->pixels[y * width + x] = {Channel(pixel, h[kRedMask]), Channel(pixel, h[kGreenMask]),
                                      Channel(pixel, h[kBlueMask])};
    }
  }
  return 0;
}
