// The drawing, the page layout and the writers as library functions: what
// each page names and where it puts things, checked with the real readers
// where a reader decides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "output/drawing.h"
#include "output/formats.h"
#include "output/page.h"
#include "output/pdf.h"
#include "output/png.h"
#include "output/postscript.h"
#include "output/svg.h"
#include "testing/image.h"
#include "testing/run_binary.h"

namespace {

using Writer = int (*)(const Drawing&, const PageLayout&, bool, Sink*);
// Each call starts with an empty sink, so two results can be compared byte for byte. A writer's
// failure is recorded without stopping the test.
std::string Write(Writer writer, const Drawing& d, const PageLayout& layout, bool solution) {
  Sink sink;
  EXPECT_EQ(writer(d, layout, solution, &sink), 0);
  return sink.buffer;
}
// The tests below pick writers by position, so the order matters: 1 is SVG, 2 is PDF and 3 is PNG.
// The lambdas fix the recipe and the resolution to fit the common signature, and capture nothing
// so that they convert to plain function pointers.
const std::pair<const char*, Writer> kWriters[] = {
    {"ps", WritePostScript},
    {"svg", [](const Drawing& d, const PageLayout& l, bool s,
               Sink* k) { return WriteSvg(d, l, "trimaze -d 1 -u 3 3", s, k); }},
    {"pdf", [](const Drawing& d, const PageLayout& l, bool s,
               Sink* k) { return WritePdf(d, l, "trimaze -d 1 -u 3 3", s, k); }},
    {"png", [](const Drawing& d, const PageLayout& l, bool s,
               Sink* k) { return WritePng(d, l, 72, s, k); }},
};

// A square of four cells around (300, 400): two shaded, one red, walls on
// the outline.
Drawing Square() {
  Drawing d;
  d.x = {200, 400, 400, 200, 300};
  d.y = {300, 300, 500, 500, 400};
  // Indices go in threes, one triangle each: 0 1 4 is the bottom cell and 1 2 4 the right one. The
  // red cell in ends, 2 3 4, is the top one, and the left one stays unshaded.
  d.solution = {0, 1, 4, 1, 2, 4};
  d.walls = {0, 1, 1, 2, 2, 3, 3, 0};
  d.ends = {2, 3, 4};
  d.box = {200, 300, 400, 500};
  return d;
}

}  // namespace

TEST(Pages, NamesOfFormatsPapersAndLengths) {
  // Only what follows the last dot counts, in any case. A name with no dot, even svg itself, falls
  // back to PostScript, as does an unknown ending.
  const struct {
    const char* name;
    Format format;
  } names[] = {{"maze.svg", Format::kSvg},
               {"MAZE.PDF", Format::kPdf},
               {"a.b.Png", Format::kPng},
               {"maze.ps", Format::kPostScript},
               {"maze", Format::kPostScript},
               {"svg", Format::kPostScript},
               {"maze.svg.txt", Format::kPostScript}};
  for (const auto& c : names) EXPECT_EQ(FormatOfName(c.name), c.format) << c.name;
  EXPECT_EQ(FormatOfName(nullptr), Format::kPostScript);

  // The refused texts each break one step of the parsing: 1e3x2in stops at the e where an x must
  // follow, 0x10x2in reads 0 by 10 and is left with x2in as its unit, and 0x36in has a side that
  // is not positive.
  const struct {
    const char* text;
    double width, height;  // 0 when refused
  } papers[] = {{"letter", 612, 792},
                {"A4", 595.2756, 841.8898},
                {"a0", 2383.937, 3370.394},
                {"tabloid", 792, 1224},
                {"24x36in", 1728, 2592},
                {"210x297mm", 595.2756, 841.8898},
                {"10.5X5cm", 297.6378, 141.7323},
                {"100x50pt", 100, 50},
                {"a7", 0, 0},
                {"a7x", 0, 0},
                {"24x36", 0, 0},
                {"x36in", 0, 0},
                {"0x36in", 0, 0},
                {"-1x2in", 0, 0},
                {"1e3x2in", 0, 0},
                {"0x10x2in", 0, 0},
                {"24x36ft", 0, 0},
                {"", 0, 0}};
  for (const auto& c : papers) {
    // Starting from 0, the value listed for refused texts, makes the checks below also prove that
    // a refusal leaves both outputs alone.
    double w = 0, h = 0;
    int status = ParsePaper(c.text, &w, &h);
    EXPECT_EQ(status, c.width == 0 ? 1 : 0) << c.text;
    EXPECT_NEAR(w, c.width, 1e-3) << c.text;
    EXPECT_NEAR(h, c.height, 1e-3) << c.text;
  }

  const struct {
    const char* text;
    double points;  // -1 when refused
  } lengths[] = {{"36", 36},  {"0.5in", 36}, {"1cm", 28.34646}, {"10mm", 28.34646}, {"2.5pt", 2.5},
                 {".5", 0.5}, {"0", 0},      {"-1", -1},        {"1e2", -1},        {"inf", -1},
                 {"nan", -1}, {"1 in", -1},  {"1inch", -1},     {"", -1},           {"0x1", -1}};
  for (const auto& c : lengths) {
    // Zero is a valid length, so -1 marks refusal here, and a refused text must leave it in place.
    double v = -1;
    EXPECT_EQ(ParseLength(c.text, &v), c.points < 0 ? 1 : 0) << c.text;
    EXPECT_NEAR(v, c.points, 1e-4) << c.text;
  }
}

TEST(Pages, LayoutFitsTheDrawingCentredAndTurnsThePaperWhenThatIsLarger) {
  // The default bounds plus 72 points on every side make exactly 612 by 792, so the offset is zero
  // and drawing coordinates are page points. Later tests rely on this.
  PageLayout plain = LayOutPage(PageOptions{}, kDefaultBounds);
  EXPECT_EQ(plain.width, 612);
  EXPECT_EQ(plain.height, 792);
  EXPECT_EQ(plain.scale, 1);
  EXPECT_EQ(plain.dx, 0);
  EXPECT_EQ(plain.dy, 0);
  EXPECT_EQ(plain.line_width, 1);
  EXPECT_FALSE(plain.sized);

  // The box is 1000 by 500 with its lower edge at 10, so the page is 144 larger each way and dy is
  // 72 - 10 = 62.
  PageLayout moved = LayOutPage(PageOptions{}, {0, 10, 1000, 510});
  EXPECT_EQ(moved.width, 1144);
  EXPECT_EQ(moved.height, 644);
  EXPECT_EQ(moved.dx, 72);
  EXPECT_EQ(moved.dy, 62);

  PageOptions a4;
  a4.paper = true;
  ParsePaper("a4", &a4.paper_width, &a4.paper_height);
  // A wide drawing turns the page: 1000 x 500 into 841.89 - 72 by 595.28 - 72.
  PageLayout wide = LayOutPage(a4, {0, 10, 1000, 510});
  EXPECT_NEAR(wide.width, 841.8898, 1e-3);
  EXPECT_NEAR(wide.scale, (841.8898 - 72) / 1000, 1e-6);
  EXPECT_NEAR(wide.dx, 36, 1e-9);
  // The left side is where the box's lower edge, y = 10, lands on the page; centring makes it half
  // of the height left over.
  EXPECT_NEAR(wide.dy + 10 * wide.scale, (wide.height - 500 * wide.scale) / 2, 1e-9);
  EXPECT_NEAR(wide.line_width, wide.scale, 1e-12);
  EXPECT_TRUE(wide.sized);
  // A tall one keeps it upright; a given line width stays as given.
  a4.line_width_given = true;
  a4.line_width = 0.5;
  // Height is the limit here: upright gives 769.89 / 400 = 1.92, while turned would give only
  // 523.28 / 400 = 1.31.
  PageLayout tall = LayOutPage(a4, {0, 0, 100, 400});
  EXPECT_NEAR(tall.height, 841.8898, 1e-3);
  EXPECT_NEAR(tall.scale, (841.8898 - 72) / 400, 1e-6);
  EXPECT_EQ(tall.line_width, 0.5);

  // The short side is 595.2756 points: two margins of 297.7 overrun it by 0.12, while two of 297.6
  // leave 0.08.
  a4.margin = 297.7;  // more than half the short side
  EXPECT_FALSE(MarginLeavesRoom(a4));
  a4.margin = 297.6;
  EXPECT_TRUE(MarginLeavesRoom(a4));

  EXPECT_EQ(PageProblem(plain, Format::kPng, 150), "");
  EXPECT_NE(PageProblem(LayOutPage(PageOptions{}, {0, 0, 1e8, 10}), Format::kPdf, 150), "");
  // With its margins the page is 20144 points wide, which at 150 dpi is 41967 pixels.
  EXPECT_NE(PageProblem(LayOutPage(PageOptions{}, {0, 0, 20000, 10}), Format::kPng, 150), "");
  // Neither a paper nor a margin was asked for, so the layout is not sized and PostScript accepts
  // even this width.
  EXPECT_EQ(PageProblem(LayOutPage(PageOptions{}, {0, 0, 1e300, 10}), Format::kPostScript, 150),
            "");
}

TEST(Pages, JoinedWallsHoldEveryWallOnce) {
  Drawing d;
  d.x.assign(9, 0);
  d.y.assign(9, 0);
  // A star at 0, a cycle 5-6-7-5, a lone wall 3-4, and 8 with none.
  d.walls = {0, 1, 2, 0, 0, 3, 1, 5, 5, 6, 7, 6, 5, 7, 3, 4};
  WallRuns runs;
  ASSERT_EQ(JoinWalls(d, &runs), 0);
  // Ordering each pair makes a wall the same in either direction, and a multiset, unlike a set,
  // also shows a wall drawn twice.
  std::multiset<std::pair<int, int>> want, got;
  for (size_t i = 0; i < d.walls.size(); i += 2)
    want.insert(std::minmax(d.walls[i], d.walls[i + 1]));
  // Run r covers vertices from starts[r] up to but not including starts[r + 1], so starts holds
  // one entry more than there are runs.
  for (size_t r = 0; r + 1 < runs.starts.size(); ++r) {
    ASSERT_GE(runs.starts[r + 1] - runs.starts[r], 2u);
    for (size_t k = runs.starts[r] + 1; k < runs.starts[r + 1]; ++k)
      got.insert(std::minmax(runs.vertices[k - 1], runs.vertices[k]));
  }
  EXPECT_EQ(got, want);
  // A run of k walls takes k + 1 vertices. The 8 walls drawn singly would take 16, so a smaller
  // total means that some were joined.
  EXPECT_LT(runs.vertices.size(), d.walls.size());  // joining saved vertices
}

TEST(Pages, EveryFormatGivesTheSameBytesAgainAndMarksItsPage) {
  Drawing d = Square();
  PageLayout layout = LayOutPage(PageOptions{}, kDefaultBounds);
  for (const auto& [name, writer] : kWriters)
    for (bool solution : {false, true})
      EXPECT_EQ(Write(writer, d, layout, solution), Write(writer, d, layout, solution)) << name;

  std::string svg = Write(kWriters[1].second, d, layout, true);
  // The view box counts hundredths of a point, so 612 becomes 61200.
  EXPECT_NE(svg.find("width=\"612pt\" height=\"792pt\" viewBox=\"0 0 61200 79200\""),
            std::string::npos);
  EXPECT_NE(svg.find("<desc>trimaze 1.0; recipe: trimaze -d 1 -u 3 3</desc>"), std::string::npos);
  std::string pdf = Write(kWriters[2].second, d, layout, false);
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  EXPECT_NE(pdf.find("/MediaBox [0 0 612 792]"), std::string::npos);
  EXPECT_NE(pdf.find("/Subject (trimaze -d 1 -u 3 3) /Creator (trimaze 1.0)"), std::string::npos);
  // The first byte of a PNG signature is not text, so the comparison starts at the second.
  EXPECT_EQ(Write(kWriters[3].second, d, layout, false).substr(1, 3), "PNG");
}

TEST(Pages, MetadataTakesAnyBytes) {
  if (!HaveTool("qpdf") || !HaveTool("rsvg-convert"))
    GTEST_SKIP() << "qpdf or rsvg-convert missing";
  std::string dir = MakeScratchDir();
  Drawing d = Square();
  PageLayout layout = LayOutPage(PageOptions{}, kDefaultBounds);
  // The recipe mixes valid UTF-8, a control character, a byte that is never valid in UTF-8, the
  // characters XML must escape, and the parentheses and backslash that have a meaning in PDF
  // strings.
  std::string recipe = "trimaze -i 'caf\xC3\xA9 (1).txt' -i '\x01\xFF<&>\\'";
  Sink svg, pdf;
  ASSERT_EQ(WriteSvg(d, layout, recipe, true, &svg), 0);
  ASSERT_EQ(WritePdf(d, layout, recipe, true, &pdf), 0);
  WriteFile(dir + "/m.svg", svg.buffer);
  WriteFile(dir + "/m.pdf", pdf.buffer);
  // The bytes 01 and FF cannot stand in XML text, and each becomes U+FFFD; the accented letter
  // passes through unchanged.
  EXPECT_NE(svg.buffer.find("caf\xC3\xA9 (1).txt' -i '\xEF\xBF\xBD\xEF\xBF\xBD&lt;&amp;&gt;\\'"),
            std::string::npos);
  RunResult r = RunProgram("/usr/bin/env", {"rsvg-convert", "-o", "m.png", "m.svg"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  r = RunProgram("/usr/bin/env", {"qpdf", "--check", "m.pdf"}, dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // This tool is optional: without it the test still counts, having checked that both files can be
  // read.
  if (HaveTool("pdfinfo")) {
    r = RunProgram("/usr/bin/env", {"pdfinfo", "m.pdf"}, dir);
    EXPECT_NE(r.out.find("caf\xC3\xA9 (1).txt"), std::string::npos) << r.out;
  }
}

TEST(Pages, VerticesPastTheArrayLimitRenderFromChunks) {
  if (!HaveTool("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  // 70,000 vertices, all on a diagonal line off the page but for the last
  // four, which frame a square whose walls need chunk 1's indices.
  Drawing d;
  for (int k = 0; k < 70000; ++k) {
    d.x.push_back(-1000 - k * 0.001);
    d.y.push_back(-1000);
  }
  // The last four vertices start at 70000 - 4, past the 65535 elements that a PostScript array may
  // hold.
  int a = 69996;
  d.x[a] = 200, d.y[a] = 300, d.x[a + 1] = 400, d.y[a + 1] = 300;
  d.x[a + 2] = 400, d.y[a + 2] = 500, d.x[a + 3] = 200, d.y[a + 3] = 500;
  d.walls = {a, a + 1, a + 1, a + 2, a + 2, a + 3, a + 3, a};
  d.ends = {a, a + 1, a + 2};
  // This box does not enclose the stray vertices; it gives scale 1 and no offset, so the
  // coordinates above are also page points.
  d.box = kDefaultBounds;
  std::string ps = Write(WritePostScript, d, LayOutPage(PageOptions{}, d.box), true);
  EXPECT_NE(ps.find("/x 2 array def\nx 0 [\n"), std::string::npos);
  EXPECT_NE(ps.find("] put\ny 1 [\n"), std::string::npos);
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/big.ps", ps);
  // At 72 dpi a pixel is a point, so the image can be probed at drawing coordinates. The paper is
  // named here because the page itself states no size.
  RunResult r = RunProgram("/usr/bin/env",
                           {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw",
                            "-r72", "-sPAPERSIZE=letter", "-sOutputFile=big.ppm", "big.ps"},
                           dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Image image = ReadPpm(dir + "/big.ppm");
  // Image rows count down from the top while y counts up, hence 792 - y in the probes, which hold
  // only for this height.
  ASSERT_EQ(image.height, 792);
  EXPECT_EQ(InkOf(image.At(300, 792 - 300)), Ink::kBlack);  // bottom wall
  EXPECT_EQ(InkOf(image.At(200, 792 - 400)), Ink::kBlack);  // left wall
  EXPECT_EQ(InkOf(image.At(380, 792 - 320)), Ink::kRed);    // the end cell
  // The end cell is the half of the square below the diagonal from (200, 300) to (400, 500). This
  // point lies above it and must stay unpainted.
  EXPECT_EQ(InkOf(image.At(250, 792 - 450)), Ink::kWhite);
}
