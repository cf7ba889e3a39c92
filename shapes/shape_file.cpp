#include "shapes/shape_file.h"

#include <stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/memory_limit.h"
#include "shapes/image_mask.h"
#include "shapes/outline_pieces.h"
#include "shapes/stb_image.h"
#include "shapes/svg_shape.h"
#include "shapes/trace.h"

namespace {

// Outline files larger than this are refused rather than read.
constexpr long kMostFileBytes = 256L << 20;

enum class Kind { kText, kPng, kJpeg, kSvg };

Kind KindOf(const std::string& data) {
  const auto* b = reinterpret_cast<const unsigned char*>(data.data());
  size_t n = data.size();
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return Kind::kPng;
  if (n >= 3 && std::memcmp(b, "\xFF\xD8\xFF", 3) == 0) return Kind::kJpeg;
  // A drawing is XML, which begins with its first tag (an XML declaration,
  // a comment, a document type or the root element itself), perhaps after
  // a byte order mark and white space; or it is gzipped (.svgz) or in
  // UTF-16. A text outline begins with a number or a comment, so one that
  // names <svg in a comment stays a text outline.
  if (n >= 2 && b[0] == 0x1F && b[1] == 0x8B) return Kind::kSvg;
  if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF) ||
                 (b[0] == '<' && b[1] == 0) || (b[0] == 0 && b[1] == '<')))
    return Kind::kSvg;
  size_t at = n >= 3 && std::memcmp(b, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  while (at < n && std::strchr(" \t\r\n", b[at]) != nullptr && b[at] != 0) ++at;
  if (at < n && b[at] == '<') return Kind::kSvg;
  return Kind::kText;
}

// Returns 0, or 1 with *problem set; *missing tells a file that is not there.
int ReadFile(const char* name, std::string* data, std::string* problem, bool* missing) {
  std::FILE* f = std::fopen(name, "rb");
  *missing = f == nullptr && errno == ENOENT;
  if (f == nullptr) {
    *problem = std::strerror(errno);
    return 1;
  }
  struct stat about;
  if (fstat(fileno(f), &about) == 0 && S_ISDIR(about.st_mode)) {
    std::fclose(f);
    *problem = "it is a folder, not a file";
    return 1;
  }
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    data->append(buffer, got);
    if (static_cast<long>(data->size()) > kMostFileBytes) {
      std::fclose(f);
      *problem = "larger than 256 MiB";
      return 1;
    }
  }
  int error = std::ferror(f) != 0 ? errno : 0;
  std::fclose(f);
  if (error != 0) {
    *problem = std::string("read error (") + std::strerror(error) + ")";
    return 1;
  }
  return 0;
}

// Images larger than this many pixels are refused before they are decoded.
constexpr double kMostPixels = 64.0 * 1024 * 1024;

// Traced outlines keep within this many pixels of the pixels' boundary.
constexpr double kTraceTolerance = 0.5;
// A silhouette of more pieces is noise, not an outline (and only its
// largest piece is kept anyway).
constexpr size_t kMostPieces = 10000;

// Whether every Huffman table of a JPEG stream names at most 256 codes.
// The decoder of the stb_image in Debian 12 trusts the counts and writes
// past its tables otherwise, so such files are refused before it sees
// them. Walks the markers from the start of the image; between the
// segments of a scan, FF 00 is a stuffed byte and FF D0 to FF D7 are
// restart markers.
bool JpegTablesSound(const std::string& data) {
  const auto* b = reinterpret_cast<const unsigned char*>(data.data());
  size_t n = data.size(), at = 2;
  while (at + 1 < n) {
    if (b[at] != 0xFF) {  // entropy-coded data
      ++at;
      continue;
    }
    unsigned char marker = b[at + 1];
    if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (marker == 0xD9) return true;  // end of image
    if (at + 3 >= n) return true;     // the decoder finds it truncated
    size_t length = static_cast<size_t>(b[at + 2]) << 8 | b[at + 3];
    if (length < 2) return false;
    size_t end = std::min(n, at + 2 + length);
    if (marker == 0xC4) {
      for (size_t t = at + 4; t < end;) {
        if (t + 17 > end) return false;
        unsigned codes = 0;
        for (int i = 1; i <= 16; ++i) codes += b[t + i];
        if (codes > 256) return false;
        t += 17 + codes;
      }
    }
    at = at + 2 + length;
  }
  return true;
}

// The bytes a PNG's image data inflates to, from its header, allowing for
// the filter bytes of an interlaced image's seven passes; 0 without a
// readable header.
double PngDataBytes(const unsigned char* b, size_t n) {
  if (n < 33 || std::memcmp(b + 12, "IHDR", 4) != 0) return 0;
  double width = double(b[16]) * 16777216.0 + b[17] * 65536.0 + b[18] * 256.0 + b[19];
  double height = double(b[20]) * 16777216.0 + b[21] * 65536.0 + b[22] * 256.0 + b[23];
  int depth = b[24], colour = b[25];
  int channels = colour == 0 || colour == 3 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : 4;
  double row = std::ceil(width * channels * depth / 8.0) + 1;
  return 2 * row * height;
}

// Whether a PNG's chunks run past the end of the file (a file cut short):
// each chunk names its length.
bool PngCutShort(const unsigned char* b, size_t n) {
  size_t at = 8;
  while (at + 8 <= n) {
    double length =
        double(b[at]) * 16777216.0 + b[at + 1] * 65536.0 + b[at + 2] * 256.0 + b[at + 3];
    if (at + 12 + length > n) return true;
    if (std::memcmp(b + at + 4, "IEND", 4) == 0) return false;
    at += 12 + static_cast<size_t>(length);
  }
  return at != n || n < 33;
}

int DecodeImage(const std::string& data, const SilhouetteRule& rule, Mask* mask,
                std::string* problem) {
  bool png = data.size() >= 8 && std::memcmp(data.data(), "\x89PNG", 4) == 0;
  if (!png && !JpegTablesSound(data)) {
    *problem = "not a readable image (a JPEG Huffman table is corrupt)";
    return 1;
  }
  const auto* bytes = reinterpret_cast<const stbi_uc*>(data.data());
  int length = static_cast<int>(data.size());
  int width, height, channels;
  // A PNG names its size in its first chunk, which the decoder's own check
  // refuses without saying why when it is very large.
  if (data.size() >= 24 && std::memcmp(data.data() + 12, "IHDR", 4) == 0) {
    auto be32 = [&](size_t at) {
      const auto* b = reinterpret_cast<const unsigned char*>(data.data()) + at;
      return (double(b[0]) * 16777216.0) + b[1] * 65536.0 + b[2] * 256.0 + b[3];
    };
    if (be32(16) * be32(20) > kMostPixels) {
      char text[128];
      std::snprintf(text, sizeof text,
                    "the image is too large (%.0f x %.0f pixels, at most %.0f million)", be32(16),
                    be32(20), kMostPixels / (1024 * 1024));
      *problem = text;
      return 1;
    }
  }
  if (png && PngCutShort(bytes, data.size())) {
    *problem = "not a readable image (the file is cut short after " + std::to_string(data.size()) +
               " bytes)";
    return 1;
  }
  if (!stbi_info_from_memory(bytes, length, &width, &height, &channels)) {
    *problem = std::string("not a readable image (") + stbi_failure_reason() + ")";
    return 1;
  }
  if (static_cast<double>(width) * height > kMostPixels) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "the image is too large (%d x %d pixels, at most %.0f million)", width, height,
                  kMostPixels / (1024 * 1024));
    *problem = text;
    return 1;
  }
  char size[64];
  std::snprintf(size, sizeof size, "%d x %d pixels", width, height);
  // The decoded pixels, the decoder's own copy and the mask.
  double data_bytes = png ? PngDataBytes(bytes, data.size()) : 0;
  if (!MemoryFits(static_cast<double>(width) * height * 9 + data_bytes)) {
    *problem = std::string("too little memory to decode the image (") + size + ")";
    return 1;
  }
  // Inflating stops at what the header implies (the decoder's buffer
  // doubles, hence twice that), and the chunks it gathers are no larger
  // than the file.
  LimitImageGrowth(png ? static_cast<size_t>(2 * data_bytes + 2.0 * data.size() + (1 << 20)) : 0);
  stbi_uc* pixels = stbi_load_from_memory(bytes, length, &width, &height, &channels, 4);
  bool refused = ImageGrowthRefused();
  LimitImageGrowth(0);
  if (pixels == nullptr) {
    std::string reason = stbi_failure_reason();
    if (refused)
      *problem = std::string("not a readable image (its compressed data holds more than its ") +
                 size + ")";
    else if (reason == "outofmem")
      *problem = std::string("too little memory to decode the image (") + size + ")";
    else if (png)
      *problem = "not a readable image (its compressed data is corrupt: " + reason + ")";
    else
      *problem = "not a readable image (" + reason + ")";
    return 1;
  }
  try {
    MaskPixels(pixels, width, height, rule, mask);
  } catch (const std::bad_alloc&) {
    stbi_image_free(pixels);
    throw;
  }
  stbi_image_free(pixels);
  return 0;
}

// Checks an outline as a whole: some area, no crossing edges.
int CheckOutline(const Outline& outline, std::string* problem) {
  OutlinePoint at;
  if (OutlineCrosses(outline, &at)) {
    char text[96];
    std::snprintf(text, sizeof text, "its outline crosses itself near (%g, %g)", at.x, at.y);
    *problem = text;
    return 1;
  }
  if (!(OutlineArea(outline) > 0)) {
    *problem = "it holds no inside area";
    return 1;
  }
  return 0;
}

}  // namespace

int ParseTextOutline(const std::string& text, Outline* out, std::string* problem) {
  *out = Outline{};
  std::vector<OutlinePoint> ring;
  auto close_ring = [&]() -> int {
    // A ring written with its first vertex repeated at the end is closed
    // already.
    if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
      ring.pop_back();
    if (ring.empty()) return 0;
    if (ring.size() < 3) {
      char t[64];
      std::snprintf(t, sizeof t, "ring %zu has fewer than 3 vertices", out->rings.size() + 1);
      *problem = t;
      return 1;
    }
    if (out->rings.size() == kMostPieces) {
      *problem = "it holds more than " + std::to_string(kMostPieces) +
                 " rings, the most an outline may have";
      return 1;
    }
    out->rings.push_back(std::move(ring));
    ring.clear();
    return 0;
  };
  size_t line_number = 0;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) {
      if (close_ring() != 0) return 1;
      continue;
    }
    const char* s = line.c_str();
    char* rest;
    double x = std::strtod(s, &rest);
    bool ok = rest != s;
    const char* second = rest;
    double y = ok ? std::strtod(second, &rest) : 0;
    ok = ok && rest != second && std::strspn(rest, " \t\r") == std::strlen(rest) &&
         std::isfinite(x) && std::isfinite(y);
    if (!ok) {
      char t[64];
      std::snprintf(t, sizeof t, "line %zu is not a pair of numbers x y", line_number);
      *problem = t;
      return 1;
    }
    // A vertex written twice in a row (common in exported data) is one.
    if (ring.empty() || ring.back().x != x || ring.back().y != y) ring.push_back({x, y});
  }
  if (close_ring() != 0) return 1;
  if (out->rings.empty()) {
    *problem = "it holds no outline";
    return 1;
  }
  return CheckOutline(*out, problem);
}

int ReadShape(const char* name, Outline* out, std::string* problem, const SilhouetteRule& rule) {
  try {
    if (BuiltInOutline(name, out) == 0) return 0;
    std::string data;
    bool missing;
    if (ReadFile(name, &data, problem, &missing) != 0) {
      if (missing)
        *problem =
            std::string("no such file, and not a shape of the program (") + BuiltInNames() + ")";
      return 1;
    }
    switch (KindOf(data)) {
      case Kind::kText:
        return ParseTextOutline(data, out, problem);
      case Kind::kPng:
      case Kind::kJpeg:
      case Kind::kSvg: {
        Mask mask;
        int failed = KindOf(data) == Kind::kSvg ? RasteriseSvg(data, rule, &mask, problem)
                                                : DecodeImage(data, rule, &mask, problem);
        if (failed != 0) {
          // One line, whatever the library said.
          for (char& c : *problem)
            if (c == '\n' || c == '\r') c = ' ';
          while (!problem->empty() && problem->back() == ' ') problem->pop_back();
          return 1;
        }
        ShrinkMask(&mask, kMostTracedPixels);
        if (TraceMask(mask, kTraceTolerance, out) != 0) {
          *problem = "its outline winds too long to trace; use a simpler silhouette";
          return 1;
        }
        if (out->rings.size() > kMostPieces) {
          *problem = "its silhouette falls into more than " + std::to_string(kMostPieces) +
                     " pieces; use an image with cleaner edges";
          return 1;
        }
        if (out->rings.empty() || !(OutlineArea(*out) > 0)) {
          *problem = "it holds no inside area (no dark, opaque part)";
          return 1;
        }
        KeepLargestPiece(out, &out->pieces_left_out, &out->share_left_out);
        out->traced = true;
        return 0;
      }
    }
  } catch (const std::bad_alloc&) {
    *problem = "out of memory";
  }
  return 1;
}
