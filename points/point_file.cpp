#include "points/point_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/messages.h"
#include "core/point_list.h"

namespace {

constexpr int kMaxNumberLength = 255;

bool IsNumberChar(int c) {
  switch (c) {
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '.':
    case '-':
    case '+':
    case 'e':
    case 'E':
      return true;
    default:
      return false;
  }
}

struct Reader {
  std::FILE* file;
  unsigned char buffer[1 << 16];
  size_t length = 0;
  size_t position = 0;

  int Next() {
    if (position == length) {
      length = std::fread(buffer, 1, sizeof buffer, file);
      position = 0;
      if (length == 0) return EOF;
    }
    return buffer[position++];
  }
};

// Reads one number into text, starting the search at *c. Returns false when
// the stream ends before a number starts. The character that ended the
// number (or EOF) is left in *c.
bool ReadNumber(Reader* in, int* c, char (&text)[kMaxNumberLength + 1]) {
  while (*c != EOF && !IsNumberChar(*c)) *c = in->Next();
  if (*c == EOF) return false;
  int n = 0;
  text[n++] = static_cast<char>(*c);
  *c = in->Next();
  while (IsNumberChar(*c) && n < kMaxNumberLength) {
    text[n++] = static_cast<char>(*c);
    *c = in->Next();
  }
  text[n] = '\0';
  return true;
}

}  // namespace

int LoadGrid(Point** points, Bounds* bounds, const char* path) {
  std::FILE* file = std::fopen(path, "rt");
  if (file == nullptr) {
    std::fprintf(MessageStream(), "Can not open %s\n", path);
    return 1;
  }
  Reader in;
  in.file = file;
  in.length = in.position = 0;

  char first[kMaxNumberLength + 1];
  char second[kMaxNumberLength + 1];
  int result = 0;
  int c = in.Next();
  while (c != EOF) {
    if (!ReadNumber(&in, &c, first) || !ReadNumber(&in, &c, second)) break;
    double x = std::atof(first);
    double y = std::atof(second);
    if (!std::isfinite(x) || !std::isfinite(y)) {
      // An infinite coordinate would stretch the rectangle to infinity and
      // leave no later point placeable.
      std::fprintf(MessageStream(), "Skipping point (%s, %s) of %s: not a finite number\n", first,
                   second, path);
    } else {
      if (AddPoint(points, nullptr, x, y) != 0) {
        result = 1;
        break;
      }
      WidenBounds(bounds, x, y);
    }
    if (c == EOF) break;
    c = in.Next();
  }
  if (result == 0 && std::ferror(file)) {
    std::fprintf(MessageStream(), "Can not read %s\n", path);
    result = 1;
  }
  std::fclose(file);
  return result;
}
