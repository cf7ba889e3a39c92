// Shape files made to hurt, through the binary: drawings that would run for
// minutes, expand to gigabytes or crash the renderer, images whose data
// inflates past their size, files cut short or corrupt. Each ends in one
// line naming the file and the reason, status 1, nothing on standard error
// and no output touched, within the renderer's limits. And the files an SVG
// names are never read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/run_binary.h"
#include "testing/sanitizers.h"

namespace {

const char kSvgOpen[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "width=\"100\" height=\"100\">";

std::string BigEndian(uint32_t v) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 255);
  return s;
}

std::string Chunk(const std::string& type, const std::string& data) {
  std::string typed = type + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size());
  return BigEndian(data.size()) + typed + BigEndian(static_cast<uint32_t>(crc));
}

// A grey PNG of width x height whose image data inflates to raw_bytes zeros
// (all black), the rows' filter bytes among them.
std::string BlackPng(uint32_t width, uint32_t height, size_t raw_bytes) {
  z_stream z = {};
  deflateInit(&z, 9);
  std::string zeros(1 << 20, '\0'), out;
  std::vector<unsigned char> buffer(1 << 16);
  for (size_t left = raw_bytes; left > 0 || z.avail_in > 0;) {
    size_t take = std::min(left, zeros.size());
    left -= take;
    z.next_in = reinterpret_cast<Bytef*>(&zeros[0]);
    z.avail_in = static_cast<uInt>(take);
    int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  std::string header =
      BigEndian(width) + BigEndian(height) + std::string("\x08\x00\x00\x00\x00", 5);
  return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IDAT", out) + Chunk("IEND", "");
}

struct Hostile {
  const char* name;
  std::string content;
  const char* says;   // what the line says after "Can not use shape <file>: "
  long memory_bytes;  // RLIMIT_AS of the run, 0 for none
};

// Runs every case at once (most of them wait on a limit) and checks each.
void ExpectRefused(const std::vector<Hostile>& cases) {
  struct Started {
    std::string dir;
    BackgroundRun run;
  };
  std::vector<Started> runs;
  for (const Hostile& c : cases) {
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/" + c.name, c.content);
    WriteFile(dir + "/m.ps", "old");
    RunOptions options;
    options.memory_bytes = c.memory_bytes;
    options.deadline_seconds = 30;
    runs.push_back({dir, StartTrimaze(SplitArgs(std::string("-d 1 -o m.ps new.ps --shape ") +
                                                c.name + " -r 50"),
                                      dir, options)});
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Hostile& c = cases[i];
    RunResult r = FinishRun(&runs[i].run);
    EXPECT_FALSE(r.hung) << c.name;
    EXPECT_EQ(r.status, 1) << c.name << Describe(r);
    std::string line = std::string("Can not use shape ") + c.name + ": ";
    EXPECT_EQ(r.out.rfind(line, 0), 0u) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.name << ": " << r.out;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(ReadFile(runs[i].dir + "/m.ps"), "old") << c.name;
    EXPECT_FALSE(FileExists(runs[i].dir + "/new.ps")) << c.name;
  }
}

// More than 3 seconds of processor time, or, on a machine so busy that
// they take longer than that, more than 6 seconds in all.
const char kTakesTooLong[] = "the SVG renderer gave up: it takes more than ";

TEST(HostileShapes, DrawingsEndWithinTheRenderersLimits) {
  std::string uses = std::string(kSvgOpen) + "<defs><rect id=\"u0\" width=\"100\" height=\"100\"/>";
  for (int level = 1; level <= 8; ++level) {
    uses += "<g id=\"u" + std::to_string(level) + "\">";
    for (int k = 0; k < 5; ++k) uses += "<use xlink:href=\"#u" + std::to_string(level - 1) + "\"/>";
    uses += "</g>";
  }
  uses += "</defs><use xlink:href=\"#u8\"/></svg>\n";
  std::string kernel;
  for (int k = 0; k < 2500; ++k) kernel += "1 ";
  // A document type first, so that the root element lies far into the file.
  std::string entity = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY e \"" +
                       std::string(100000, 'x') + "\">]>\n" + kSvgOpen + "<text y=\"50\">";
  for (int k = 0; k < 20000; ++k) entity += "&e;";
  entity += "</text></svg>\n";
  ExpectRefused({
      {"turbulence.svg",
       std::string(kSvgOpen) +
           "<filter id=\"f\"><feTurbulence baseFrequency=\"0.05\" numOctaves=\"1000\"/></filter>"
           "<rect width=\"100\" height=\"100\" filter=\"url(#f)\"/></svg>\n",
       kTakesTooLong, 0},
      {"uses.svg", uses, kTakesTooLong, 0},
      // librsvg panics and aborts.
      {"convolve.svg",
       std::string(kSvgOpen) + "<filter id=\"f\"><feConvolveMatrix order=\"50\" kernelMatrix=\"" +
           kernel + "\"/></filter><rect width=\"100\" height=\"100\" filter=\"url(#f)\"/></svg>\n",
       "the SVG renderer gave up: it crashed", 0},
      {"entity.svg", entity, "the SVG renderer gave up: it takes more memory than 1024 MiB", 0},
  });
}

TEST(HostileShapes, ImagesSayWhatIsWrong) {
  std::string black = BlackPng(100, 100, 101 * 100);
  std::string corrupt = black;
  size_t data = corrupt.find("IDAT") + 4;
  for (size_t i = data + 2; i < data + 12; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
  std::vector<Hostile> cases = {
      // 100 MB of zeros behind a header of 10,000 pixels.
      {"bomb.png", BlackPng(100, 100, 100 << 20),
       "its compressed data holds more than its 100 x 100 pixels", 0},
      {"corrupt.png", corrupt, "its compressed data is corrupt", 0},
      {"cut.png", black.substr(0, 30), "the file is cut short after 30 bytes", 0},
  };
#ifndef TRIMAZE_ASAN  // an address-space limit stops the sanitizer from starting
  cases.push_back({"big.png", BlackPng(8192, 8192, 8193 * 8192),
                   "too little memory to decode the image (8192 x 8192 pixels)", 200 * kMiB});
#endif
  ExpectRefused(cases);
  // A folder is not a file.
  std::string dir = MakeScratchDir();
  RunResult r = RunProgram(
      "/bin/sh",
      {"-c", "mkdir folder.png && exec " TRIMAZE_BINARY " -d 1 --shape folder.png -r 50 -o m.ps"},
      dir);
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_EQ(r.out, "Can not use shape folder.png: it is a folder, not a file\n");
  EXPECT_FALSE(FileExists(dir + "/m.ps"));
  // The sound image still makes its maze.
  WriteFile(dir + "/black.png", black);
  r = RunTrimazeBinary(SplitArgs("-d 1 --shape black.png -r 50 -o m.ps"), dir);
  EXPECT_EQ(r.status, 0) << Describe(r);
}

// Drawings the renderer reads are drawings whatever comes first, and a text
// outline stays one.
TEST(HostileShapes, DrawingsToldByTheirContent) {
  std::string disc = std::string(kSvgOpen) + "<circle cx=\"50\" cy=\"50\" r=\"40\"/></svg>\n";
  std::string gzipped(disc.size() + 128, '\0');
  {
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);  // a gzip stream
    z.next_in = reinterpret_cast<Bytef*>(&disc[0]);
    z.avail_in = static_cast<uInt>(disc.size());
    z.next_out = reinterpret_cast<Bytef*>(&gzipped[0]);
    z.avail_out = static_cast<uInt>(gzipped.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    gzipped.resize(z.total_out);
    deflateEnd(&z);
  }
  std::string utf16 = "\xFF\xFE";
  for (char c : disc) utf16 += std::string{c, '\0'};
  struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"disc.svgz", gzipped},
      {"utf16.svg", utf16},
      {"comment.svg", "<!-- " + std::string(5000, 'x') + " -->\n" + disc},
      {"outline.txt", "# an outline, not <svg>\n0 0\n100 0\n100 100\n0 100\n"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/" + c.name, c.content);
    RunResult r = RunTrimazeBinary(
        SplitArgs(std::string("-d 1 --shape ") + c.name + " --fill 200 -o m.ps"), dir);
    EXPECT_EQ(r.status, 0) << c.name << Describe(r);
    EXPECT_EQ(r.err, "") << c.name;
  }
}

// An SVG is drawn from its own bytes alone: images, drawings and text it
// names, in its folder or outside it, are not read (each would be the only
// dark part of the drawing).
TEST(HostileShapes, FilesAnSvgNamesAreNotRead) {
  std::string dir = MakeScratchDir();
  ASSERT_EQ(RunProgram("/bin/sh", {"-c", "mkdir in"}, dir).status, 0);
  std::string png = BlackPng(10, 10, 11 * 10);
  WriteFile(dir + "/black.png", png);
  WriteFile(dir + "/in/black.png", png);
  std::string square =
      std::string(kSvgOpen) + "<rect id=\"r\" width=\"100\" height=\"100\"/></svg>\n";
  WriteFile(dir + "/square.svg", square);
  WriteFile(dir + "/in/square.svg", square);
  WriteFile(dir + "/words.txt", std::string(2000, 'W'));
  struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"image outside", "<image width=\"100\" height=\"100\" xlink:href=\"../black.png\"/>"},
      {"image by absolute path",
       "<image width=\"100\" height=\"100\" xlink:href=\"file://" + dir + "/black.png\"/>"},
      {"image beside it", "<image width=\"100\" height=\"100\" xlink:href=\"black.png\"/>"},
      {"drawing outside", "<use xlink:href=\"../square.svg#r\"/>"},
      {"drawing beside it", "<use xlink:href=\"square.svg#r\"/>"},
      {"XInclude of text outside",
       "<text y=\"90\" font-size=\"200\"><xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" "
       "href=\"../words.txt\" parse=\"text\"/></text>"},
      {"XInclude of a drawing outside",
       "<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"../square.svg\"/>"},
  };
  for (const auto& c : cases) {
    WriteFile(dir + "/in/refers.svg", std::string(kSvgOpen) + c.body + "</svg>\n");
    RunResult r = RunTrimazeBinary(SplitArgs("-d 1 --shape refers.svg -r 50 -o m.ps"), dir + "/in");
    EXPECT_EQ(r.status, 1) << c.name << Describe(r);
    EXPECT_EQ(r.out,
              "Can not use shape refers.svg: it holds no inside area (no dark, opaque part)\n")
        << c.name;
  }
}

}  // namespace

namespace {

std::string Vertex(double x, double y) {
  char line[64];
  std::snprintf(line, sizeof line, "%.6f %.6f\n", x, y);
  return line;
}

// teeth teeth 1 unit wide and 1000 tall on a base: edges that span the
// whole height side by side.
std::string Comb(int teeth) {
  std::string text = Vertex(0, -10);
  for (int k = 0; k < teeth; ++k)
    text +=
        Vertex(2 * k, 1000) + Vertex(2 * k + 1, 1000) + Vertex(2 * k + 1, 0) + Vertex(2 * k + 2, 0);
  return text + Vertex(2 * teeth, -10);
}

// vertices around a centre, every other one near it: long edges that all
// pass close to the middle.
std::string Sunburst(int vertices) {
  std::string text;
  for (int k = 0; k < vertices; ++k) {
    double a = 2 * 3.14159265358979 * k / vertices, r = k % 2 == 0 ? 1000 : 10;
    text += Vertex(r * std::cos(a), r * std::sin(a));
  }
  return text;
}

std::string Squares(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    int x = 20 * (k % 100), y = 20 * (k / 100);
    text += Vertex(x, y) + Vertex(x + 10, y) + Vertex(x + 10, y + 10) + Vertex(x, y + 10) + "\n";
  }
  return text;
}

}  // namespace

// Text outlines whose size or shape made the reading wrap a count, ask for
// gigabytes or take minutes; a vertex written twice; the place a crossing
// is named by.
TEST(HostileShapes, TextOutlinesWithoutCliffs) {
  struct {
    const char* name;
    std::string content;
    const char* points;
    int status;
    const char* says;  // on standard output (the whole of it for a refusal)
  } cases[] = {
      {"comb.txt", Comb(46572), "-r 3000", 0, ""},
      // (An even fill would put a point every spacing along its 200,000
      // edges.)
      {"sunburst.txt", Sunburst(100000), "-r 3000", 0, ""},
      {"twice.txt", "0 0\n0 0\n100 0\n100 100\n100 100\n0 100\n0 0\n", "--fill 3000", 0, ""},
      {"bowtie.txt", "0 0\n100 100\n100 0\n0 100\n", "--fill 3000", 1,
       "Can not use shape bowtie.txt: its outline crosses itself near (50, 50)\n"},
      {"squares.txt", Squares(10000), "--fill 40000", 0, ""},
      {"more.txt", Squares(10001), "--fill 40000", 1,
       "Can not use shape more.txt: it holds more than 10000 rings, the most an outline may "
       "have\n"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/" + c.name, c.content);
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 1 -x 0 4000 -y 0 4000 -o m.ps ") +
                                             c.points + " --shape " + c.name),
                                   dir);
    EXPECT_EQ(r.status, c.status) << c.name << Describe(r);
    if (c.status != 0) {
      EXPECT_EQ(r.out, c.says) << c.name;
      EXPECT_FALSE(FileExists(dir + "/m.ps")) << c.name;
    }
  }
}
