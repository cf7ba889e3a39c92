/*
 * Turns arbitrary bytes into text that XML or PDF accepts, appended to the caller's string. Both
 * appenders share one decoder, so broken input becomes U+FFFD instead of a broken sequence in the
 * output; XML then gets UTF-8 again and PDF gets UTF-16. Printable ASCII bound for PDF skips
 * decoding.
 */
#include "output/metadata.h"

#include <cstdint>
#include <vector>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code points of UTF-8 text; a byte that starts no valid sequence (bad
// lead, truncated, overlong, surrogate or beyond U+10FFFF) is one U+FFFD.
std::vector<char32_t> DecodeUtf8(const std::string& text) {
  std::vector<char32_t> out;
  size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes; a stray
    // continuation byte such as 0xA9 gets 0.
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    bool ok = length > 0 && i + length <= n;
    for (int k = 1; ok && k < length; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      ok = (d >> 6) == 2;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok) ok = cp >= kLeast[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    out.push_back(ok ? cp : kReplacement);
    // Only one byte is skipped after a failure, so E2 82 41 gives two U+FFFD and keeps the A.
    i += ok ? length : 1;
  }
  return out;
}

void AppendUtf8(std::string* out, char32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendHex16(std::string* out, unsigned v) {
  const char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out->push_back(kDigits[(v >> shift) & 0xF]);
}

}  // namespace

// Quotation marks stay as they are, so the result suits element content, not an attribute value.
void AppendXmlText(std::string* out, const std::string& text) {
  for (char32_t cp : DecodeUtf8(text)) {
    if (cp == '&')
      *out += "&amp;";
    else if (cp == '<')
      *out += "&lt;";
    else if (cp == '>')
      *out += "&gt;";
    else if ((cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0x7F || cp == 0xFFFE || cp == 0xFFFF)
      AppendUtf8(out, kReplacement);
    else
      AppendUtf8(out, cp);
  }
}

void AppendPdfText(std::string* out, const std::string& text) {
  bool plain = true;
  // Bytes from 0x80 up fail this test whether char is signed (negative) or not (above 0x7F). Empty
  // text counts as plain and gives "()".
  for (char c : text) plain &= c >= 0x20 && c < 0x7F;
  if (plain) {
    out->push_back('(');
    for (char c : text) {
      if (c == '(' || c == ')' || c == '\\') out->push_back('\\');
      out->push_back(c);
    }
    out->push_back(')');
    return;
  }
  *out += "<FEFF";
  for (char32_t cp : DecodeUtf8(text)) {
    // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves v = 0xF600, written as D83D DE00.
    if (cp >= 0x10000) {
      char32_t v = cp - 0x10000;
      AppendHex16(out, 0xD800 | (v >> 10));
      AppendHex16(out, 0xDC00 | (v & 0x3FF));
    } else {
      AppendHex16(out, cp);
    }
  }
  out->push_back('>');
}
