// Mazes sized in cells and on paper, through the binary: --cells gives
// about the cells asked for, --cell-size cells of that size as the PDF
// prints them, a shape fills the paper's room on its limiting side, and the
// requests that can not be met are refused in one line.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "testing/run_binary.h"

namespace {

const char* const kShapes[] = {"", "circle", "ellipse", "heart", "star", "hexagon", "ring"};

// The cells --stats=json counts; -1 when it says none.
long CellsOf(const RunResult& r) {
  size_t at = r.err.find("\"cells\": ");
  return at == std::string::npos ? -1 : std::stol(r.err.substr(at + 9));
}

// A PDF page as trimaze writes it: its size, the walls as segments in
// points on the page, and the edges' lengths of the cells it fills (the
// route and the ends).
struct PdfPage {
  double width = 0, height = 0;
  std::vector<double> x0, y0, x1, y1;
  std::vector<double> cell_edges;
  bool ok = false;
};

// Inflates the first content stream and reads the walls: the polylines
// ("x y m x y l ...", hundredths of a point) between the line width ("w")
// and the stroke ("S").
PdfPage ReadPdfPage(const std::string& pdf) {
  PdfPage page;
  size_t box = pdf.find("/MediaBox [0 0 ");
  size_t start = pdf.find("stream\n"), end = pdf.find("endstream", start);
  if (box == std::string::npos || start == std::string::npos || end == std::string::npos)
    return page;
  std::istringstream(pdf.substr(box + 15)) >> page.width >> page.height;
  start += 7;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return page;
  std::string text;
  char chunk[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.data() + start));
  z.avail_in = static_cast<uInt>(end - start);
  int status;
  do {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    text.append(chunk, sizeof chunk - z.avail_out);
  } while (status == Z_OK);
  inflateEnd(&z);
  if (status != Z_STREAM_END) return page;
  // The filled cells: "x y m x y l x y l h", one a line.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    double v[6];
    char m, l1, l2, h;
    if (std::sscanf(line.c_str(), "%lf %lf %c %lf %lf %c %lf %lf %c %c", &v[0], &v[1], &m, &v[2],
                    &v[3], &l1, &v[4], &v[5], &l2, &h) != 10 ||
        m != 'm' || l1 != 'l' || l2 != 'l' || h != 'h')
      continue;
    for (int k = 0; k < 3; ++k) {
      int n = (k + 1) % 3;
      page.cell_edges.push_back(std::hypot(v[2 * n] - v[2 * k], v[2 * n + 1] - v[2 * k + 1]) / 100);
    }
  }
  size_t walls = text.find(" w\n");
  if (walls == std::string::npos) return page;
  // The walls come in strokes of some thousand segments each, up to the
  // fill of the end cells ("r g b rg").
  std::istringstream in(text.substr(walls + 3));
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  double px = 0, py = 0;
  for (size_t k = 0; k < words.size();) {
    if (words[k] == "S") {
      ++k;
      continue;
    }
    if (k + 2 >= words.size() || (words[k + 2] != "m" && words[k + 2] != "l")) break;
    double x = std::stod(words[k]) / 100, y = std::stod(words[k + 1]) / 100;
    if (words[k + 2] == "l")
      page.x0.push_back(px), page.y0.push_back(py), page.x1.push_back(x), page.y1.push_back(y);
    px = x, py = y;
    k += 3;
  }
  page.ok = !page.x0.empty();
  return page;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

TEST(Sizes, CellsComeWithinATenthOfTheCount) {
  std::string dir = MakeScratchDir();
  for (const char* paper : {"", "letter", "a4", "24x36in"})
    for (const char* shape : kShapes)
      for (long cells : {300L, 4000L}) {
        std::string args = "-d 5 --stats=json -o m.ps --cells " + std::to_string(cells);
        if (*shape != '\0') args += std::string(" --shape ") + shape;
        if (*paper != '\0') args += std::string(" --page ") + paper;
        RunResult r = RunTrimazeBinary(SplitArgs(args), dir);
        ASSERT_EQ(r.status, 0) << args << "\n" << Describe(r);
        // Nothing but the figures: no fill point was set aside nor skipped
        // by the triangulation, the rectangle chosen being large enough.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << "\n" << r.err;
        long made = CellsOf(r);
        EXPECT_NEAR(made, cells, cells / 10) << args;
      }
}

TEST(Sizes, AShapeAloneGetsAnEvenFillAndTheRecipeRemakesIt) {
  std::string dir = MakeScratchDir();
  RunResult r = RunTrimazeBinary(SplitArgs("-d 3 --shape heart --stats=json -o a.svg"), dir);
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NEAR(CellsOf(r), 800, 80);
  // --cells and --cell-size are in the recipe as given, and remake the page.
  const char* line = "-d 3 --shape star --page a5 --cell-size 1.5cm --label";
  r = RunTrimazeBinary(SplitArgs(std::string(line) + " -o b.svg"), dir);
  ASSERT_EQ(r.status, 0) << Describe(r);
  std::string svg = ReadFile(dir + "/b.svg");
  EXPECT_NE(svg.find(std::string("recipe: trimaze ") + line + "</desc>"), std::string::npos);
  r = RunTrimazeBinary(SplitArgs("-d 3 --cells 500 -o c.svg"), dir);
  EXPECT_NE(ReadFile(dir + "/c.svg").find("recipe: trimaze -d 3 --cells 500</desc>"),
            std::string::npos);
}

TEST(Sizes, CellSizeIsTheMedianEdgeAsPrinted) {
  struct {
    const char* args;
    double points;  // the size asked for
  } cases[] = {
      {"--cell-size 1cm --page a4", 72 / 2.54},
      {"--cell-size 1cm --page a4 --shape heart", 72 / 2.54},
      {"--cell-size 0.5in --page letter --shape circle", 36},
      {"--cell-size 12pt --page 24x36in --shape ring", 12},
      {"--cell-size 2cm --page a3-landscape --shape star --margin 1cm", 144 / 2.54},
  };
  std::string dir = MakeScratchDir();
  for (const auto& c : cases) {
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 9 -o m.pdf ") + c.args), dir);
    ASSERT_EQ(r.status, 0) << c.args << "\n" << Describe(r);
    PdfPage page = ReadPdfPage(ReadFile(dir + "/m.pdf"));
    ASSERT_TRUE(page.ok && page.cell_edges.size() > 60) << c.args;
    // The cells shaded, the route's, are a sample of all: walls would not
    // be, since every edge along the outline is one.
    EXPECT_NEAR(Median(page.cell_edges), c.points, 0.15 * c.points) << c.args;
  }
}

TEST(Sizes, AShapeFillsThePapersRoomOnItsLimitingSide) {
  struct {
    const char* args;
    bool landscape;  // the page as it comes out
  } cases[] = {
      {"--shape heart --page a4", true},    // wider than tall
      {"--shape circle --page a4", false},  // as tall as wide: portrait
      {"--shape heart --page a4-portrait", false},
      {"--shape circle --page letter-landscape", true},
      {"--shape star --page letter --cells 300", true},  // wider than tall
      {"--shape ellipse --page 24x36in --margin 1in", false},
      {"--shape hexagon --page a5 --label", true},
      {"--shape ring --page a4 -x 0 1000 -y 0 300 --fill 800", false},
      {"--shape heart --page tabloid -t 30 40", true},
  };
  std::string dir = MakeScratchDir();
  for (const auto& c : cases) {
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 4 -o m.pdf ") + c.args), dir);
    ASSERT_EQ(r.status, 0) << c.args << "\n" << Describe(r);
    PdfPage page = ReadPdfPage(ReadFile(dir + "/m.pdf"));
    ASSERT_TRUE(page.ok) << c.args;
    EXPECT_EQ(page.width > page.height, c.landscape) << c.args;
    double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
    for (size_t k = 0; k < page.x0.size(); ++k) {
      minx = std::min({minx, page.x0[k], page.x1[k]});
      maxx = std::max({maxx, page.x0[k], page.x1[k]});
      miny = std::min({miny, page.y0[k], page.y1[k]});
      maxy = std::max({maxy, page.y0[k], page.y1[k]});
    }
    std::string args = c.args;
    double margin = args.find("--margin 1in") != std::string::npos ? 72 : 36;
    // A caption keeps room of its own below the drawing.
    double bottom = args.find("--label") != std::string::npos ? miny : margin;
    double room_w = page.width - 2 * margin, room_h = page.height - margin - bottom;
    double fill_w = (maxx - minx) / room_w, fill_h = (maxy - miny) / room_h;
    EXPECT_NEAR(std::max(fill_w, fill_h), 1.0, 0.02) << c.args;
    EXPECT_LE(std::min(fill_w, fill_h), 1.0 + 1e-9) << c.args;
    EXPECT_NEAR(minx - margin, page.width - margin - maxx, 0.02 * room_w) << c.args;
  }
}

TEST(Sizes, RequestsThatCanNotBeMetAreRefusedInOneLine) {
  struct {
    const char* args;
    const char* line;
  } cases[] = {
      {"--cells 300 -u 10 10", "Option --cells makes its own points; it can not be used with -u\n"},
      {"--shape heart --fill 500 --cells 300",
       "Option --cells makes its own points; it can not be used with --fill\n"},
      {"-r 50 --cell-size 1cm --page a4",
       "Option --cell-size makes its own points; it can not be used with -r\n"},
      {"--cell-size 1cm", "Option --cell-size sizes the cells on paper: give --page too\n"},
      {"--cells 300 --cell-size 1cm --page a4",
       "Options --cells and --cell-size both set the number of cells; give one\n"},
      {"--cells 9", "Option --cells takes a whole number from 10 to 100000000\n"},
      {"--cells 1e3", "Option --cells takes a whole number from 10 to 100000000\n"},
      {"--cells 100000001", "Option --cells takes a whole number from 10 to 100000000\n"},
      {"--cell-size 0 --page a4",
       "Option --cell-size takes a positive length in pt, in, mm or cm, e.g. 1cm\n"},
      {"--cell-size 1furlong --page a4",
       "Option --cell-size takes a positive length in pt, in, mm or cm, e.g. 1cm\n"},
      {"--cell-size 20cm --page a4",
       "Option --cell-size 20cm makes about 2.79 cells on this paper; it takes a size that makes "
       "10 to 100000000\n"},
      {"--cell-size 0.01mm --page a0 --shape circle",
       "Option --cell-size 0.01mm makes about 1.16e+10 cells on this paper; it takes a size that "
       "makes 10 to 100000000\n"},
      {"-x 0 1e200 -y 0 1e200 --cells 300",
       "Option --cells can not fill the rectangle: it is too large (its area overflows)\n"},
      {"-x 0 1e200 -y 0 1e200 --shape heart --cell-size 1cm --page a4",
       "Option --cell-size can not fill the rectangle: it is too large (its area overflows)\n"},
      {"--page a4-sideways", nullptr},
  };
  std::string dir = MakeScratchDir();
  for (const auto& c : cases) {
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 1 -o m.pdf ") + c.args), dir);
    EXPECT_EQ(r.status, 1) << c.args;
    if (c.line != nullptr) {
      EXPECT_EQ(r.out, c.line) << c.args;
    }
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.args << "\n" << r.out;
    EXPECT_FALSE(FileExists(dir + "/m.pdf")) << c.args;
  }
}
