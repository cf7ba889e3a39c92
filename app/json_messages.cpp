/*
 * Turns captured message text into JSON, one object per line. A scope object starts the capture
 * when built; its destructor takes back the text and stage marks, has the lines wrapped and writes
 * them in one go. Quoting checks the text as UTF-8 on the way, so malformed bytes can't break the
 * JSON.
 */
#include "app/json_messages.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence at text[at], or 0 when none starts there.
size_t Utf8Length(const std::string& text, size_t at) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || at + n > text.size()) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(text[at + i]) >> 6) != 0x2) return 0;
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  unsigned char d = static_cast<unsigned char>(text[at + (n > 1 ? 1 : 0)]);
  // The second byte settles these: ED A0 80 would be U+D800, a surrogate, and F4 90 80 80 would be
  // U+110000.
  if ((n == 2 && c < 0xC2) || (n == 3 && c == 0xE0 && d < 0xA0) ||
      (n == 3 && c == 0xED && d >= 0xA0) || (n == 4 && c == 0xF0 && d < 0x90) ||
      (n == 4 && (c > 0xF4 || (c == 0xF4 && d >= 0x90))))
    return 0;
  return n;
}

// text as a JSON string, quotes included.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    size_t n = Utf8Length(text, at);
    if (n == 0) {
      out += "\\ufffd";
      // Only one byte is skipped, so a cut-off E2 82 gives two replacement characters and a valid
      // character after a bad byte survives.
      ++at;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++at;
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
      ++at;
    } else {
      out.append(text, at, n);
      at += n;
    }
  }
  return out + "\"";
}

}  // namespace

std::string JsonMessages(const std::string& messages, const std::vector<MessageMark>& marks,
                         int number, uint32_t seed) {
  std::string head = "{";
  if (number > 0)
    head += "\"maze\": " + std::to_string(number) + ", \"seed\": " + std::to_string(seed) + ", ";
  std::string out;
  size_t mark = 0;
  for (size_t at = 0; at < messages.size();) {
    size_t end = messages.find('\n', at);
    if (end == std::string::npos) end = messages.size();
    while (mark < marks.size() && marks[mark].end <= at) ++mark;
    // A mark covers the lines starting before its end: with ends 10 and 25, a line at offset 10
    // takes the second mark's verdict.
    bool error = mark == marks.size() || marks[mark].failed;
    out += head + (error ? "\"error\": " : "\"warning\": ") +
           Quoted(messages.substr(at, end - at)) + "}\n";
    at = end + 1;
  }
  return out;
}

JsonMessageScope::JsonMessageScope(bool json, int number, uint32_t seed, Progress* progress)
    : number_(number), seed_(seed), progress_(progress) {
  if (json) StartCapture(&capture_);
}

JsonMessageScope::~JsonMessageScope() {
  // A null stream means the constructor started no capture, so there is nothing to finish.
  if (capture_.stream == nullptr) return;
  std::vector<MessageMark> marks;
  std::string messages = FinishCapture(&capture_, &marks);
  WriteAboveProgress(progress_, JsonMessages(messages, marks, number_, seed_));
}
