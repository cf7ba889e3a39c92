// The formats and pages as the command line asks for them: which format
// each output gets, refused values, the recipe and byte reproducibility.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "testing/postscript_page.h"
#include "testing/run_binary.h"

namespace {

// The format a file holds, by its first bytes.
std::string Kind(const std::string& bytes) {
  if (bytes.rfind("%!PS-Adobe-2.0\n", 0) == 0) return "ps";
  if (bytes.rfind("%PDF-1.4\n", 0) == 0) return "pdf";
  if (bytes.rfind("\x89PNG\r\n", 0) == 0) return "png";
  if (bytes.rfind("<?xml", 0) == 0 && bytes.find("<svg ") != std::string::npos) return "svg";
  return bytes.empty() ? "empty" : "other";
}

// The recipe as the SVG's description states it.
std::string RecipeOf(const std::string& svg) {
  size_t at = svg.find("recipe: "), end = svg.find("</desc>");
  return at == std::string::npos ? "" : svg.substr(at + 8, end - at - 8);
}

}  // namespace

TEST(PagesCli, EachOutputGetsTheFormatOfItsNameOrOfFormat) {
  const struct {
    const char* args;
    const char* kinds;  // file=kind ..., "-" for standard output
  } cases[] = {
      {"-d 1 -u 4 4 -o m.pdf s.pdf", "m.pdf=pdf s.pdf=pdf -=empty"},
      {"-d 1 -u 4 4 -o m.SVG s.Png", "m.SVG=svg s.Png=png"},
      {"-d 1 -u 4 4 -o m.txt", "m.txt=ps"},
      {"-d 1 -u 4 4", "-=ps"},
      {"-d 1 -u 4 4 --format svg", "-=svg"},
      {"-d 1 -u 4 4 --format=PDF -o m.ps s.svg", "m.ps=pdf s.svg=pdf"},
      {"-d 1 -u 4 4 -o m.png --format ps", "m.png=ps"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    RunResult r = RunTrimazeBinary(SplitArgs(c.args), dir);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    for (const std::string& pair : SplitArgs(c.kinds)) {
      std::string file = pair.substr(0, pair.find('='));
      std::string bytes = file == "-" ? r.out : ReadFile(dir + "/" + file);
      EXPECT_EQ(Kind(bytes), pair.substr(pair.find('=') + 1)) << c.args << ": " << file;
    }
  }
}

TEST(PagesCli, BadPageValuesAreOptionErrorsThatTouchNoFile) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"--page a7x",
       "Option --page takes letter, legal, tabloid, a5, a4, a3, a2, a1, a0 or WxH "
       "with a unit (in, mm, cm, pt), e.g. 24x36in\n"},
      {"--page 24x36", nullptr},
      {"--dpi 0", "Option --dpi takes a positive number of dots per inch, e.g. 300\n"},
      {"--dpi 72in", nullptr},
      {"--line-width -1", "Option --line-width takes a positive width in points, e.g. 0.5\n"},
      {"--line-width 0", nullptr},
      {"--line-width 10000000000000000000000000000000000000000",
       "Option --line-width takes a width of at most 10000000 points, the side of the largest "
       "page\n"},
      // The margin the message names is the one the page would get.
      {"--page 1x1in",
       "Option --page takes a paper with room inside the margin of 36pt; give a "
       "smaller --margin\n"},
      {"--margin 1furlong", "Option --margin takes a length in pt, in, mm or cm, e.g. 0.5in\n"},
      {"--page a4 --margin 5in", "Option --margin takes a length that leaves room on the page\n"},
      {"--margin 4.25in --page letter", nullptr},
      {"--format jpg", "Option --format takes ps, svg, pdf or png\n"},
  };
  const char* previous = nullptr;
  for (const auto& c : cases) {
    const char* message = c.message != nullptr ? c.message : previous;
    previous = message;
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/old.pdf", "old");
    // Outputs named before and after the bad option stay as they were.
    std::string args = std::string("-d 1 -o old.pdf new.svg -u 4 4 ") + c.args + " -o late.png";
    RunResult r = RunTrimazeBinary(SplitArgs(args), dir);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, message) << c.args;
    EXPECT_EQ(r.err, "") << c.args;
    EXPECT_EQ(ReadFile(dir + "/old.pdf"), "old") << c.args;
    EXPECT_FALSE(FileExists(dir + "/new.svg")) << c.args;
    EXPECT_FALSE(FileExists(dir + "/late.png")) << c.args;
  }
}

TEST(PagesCli, APageTooLargeForItsFormatIsRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* args;  // writing out.EXT, which holds an old page
    const char* err;
  } cases[] = {
      {"-x 0 20000 -y 0 300 -u 40 4 -o m.ps out.png",
       "Can not write out.png: the page of 41967 x 925 pixels is too large for PNG; lower "
       "--dpi or fit it to a paper with --page\n"},
      {"-u 3 3 --margin 6000000 -o out.svg",
       "Can not write out.svg: the page is too large for SVG; fit it to a paper with --page\n"},
      {"-u 3 3 --margin 6000000 -o out.pdf",
       "Can not write out.pdf: the page is too large for PDF; fit it to a paper with --page\n"},
      // A PostScript page that states a size Ghostscript would refuse.
      {"-u 3 3 --margin 1000000 -o out.ps",
       "Can not write out.ps: the page is too large for PostScript; fit it to a paper with "
       "--page\n"},
      {"-u 3 3 --page 100001x1000pt -o out.ps",
       "Can not write out.ps: the page is too large for PostScript; fit it to a paper with "
       "--page\n"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    std::string out = c.err + std::strlen("Can not write ");
    out = out.substr(0, out.find(':'));
    WriteFile(dir + "/" + out, "old");
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 1 ") + c.args), dir);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(ReadFile(dir + "/" + out), "old") << c.args;
  }
  std::string dir = MakeScratchDir();
  RunResult r =
      RunTrimazeBinary(SplitArgs("-d 1 -x 0 20000 -y 0 300 -u 40 4 --dpi 50 -o m.ps s.png"), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(dir + "/s.png"), "");
  // A PostScript page without a size is never too large; one just inside
  // the bound states its size to a hundredth of a point, as a reader takes.
  r = RunTrimazeBinary(SplitArgs("-d 1 -x 0 1000000 -y 0 1000000 -u 3 3"), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("PageSize"), std::string::npos);
  r = RunTrimazeBinary(SplitArgs("-d 1 -u 3 3 --page 99999.53x1000pt -o big.ps"), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(dir + "/big.ps").find("\n<< /PageSize [1000 99999.53] >> setpagedevice\n"),
            std::string::npos);
  if (HaveTool("gs")) {
    r = RunProgram("/usr/bin/env",
                   {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", "big.ps"}, dir);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  }
}

// Far coordinates: PostScript writes them relative to the rectangle's
// corner, put back by one translate, each number in the digits it needs;
// numbers past single precision are refused before anything is written.
TEST(PagesCli, FarCoordinatesInPostScript) {
  std::string dir = MakeScratchDir();
  // The abscissae of a page, and whether a translate comes before them.
  auto abscissae = [&dir](const std::string& args, std::string* translate) {
    RunResult r = RunTrimazeBinary(SplitArgs(args), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    size_t vertices = r.out.find("\n% Vertices\n/x [\n");
    size_t end = r.out.find("] def", vertices);
    if (vertices == std::string::npos || end == std::string::npos) return std::vector<double>{};
    size_t line = r.out.rfind("} def\n", vertices) + 6;
    *translate = r.out.substr(line, vertices - line);
    std::vector<double> xs;
    for (const std::string& x : SplitArgs(r.out.substr(vertices + 17, end - vertices - 17)))
      xs.push_back(std::stod(x));
    return xs;
  };
  std::string near_translate, far_translate;
  std::vector<double> near = abscissae("-d 2 -x 0 100 -y 0 130 -t 8 10", &near_translate);
  std::vector<double> far = abscissae("-d 2 -x 1000000 1000100 -y 0 130 -t 8 10", &far_translate);
  EXPECT_EQ(near_translate, "");
  EXPECT_EQ(far_translate, "1000000 0 translate\n");
  // The same grid, as far from the origin: within 0.01 of its near copy.
  ASSERT_EQ(far.size(), near.size());
  for (size_t k = 0; k < far.size(); ++k) EXPECT_NEAR(far[k], near[k], 0.01) << k;

  // Numbers past single precision, which a reader refuses.
  RunResult r = RunTrimazeBinary(SplitArgs("-d 1 -x 0 1e39 -y 0 1e39 -u 3 3 -o far.ps"), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Can not write far.ps: its numbers are too large for PostScript's single-precision "
            "reals\n");
  EXPECT_EQ(ReadFile(dir + "/far.ps"), "");
  // A rectangle past single precision whose vertices are all within it is
  // written: what counts is what the page prints. Ghostscript reads it.
  r = RunTrimazeBinary(SplitArgs("-d 2 -x 0 3.5e38 -y 0 3.5e38 -r 6 -o wide.ps"), dir);
  EXPECT_EQ(r.status, 0) << Describe(r);
  std::string wide = ReadFile(dir + "/wide.ps");
  for (const std::string& v : Between(wide, "/x [\n", "]"))
    for (const std::string& x : SplitArgs(v)) EXPECT_LE(std::stod(x), 3.4028234e38) << x;
  if (HaveTool("gs")) {
    RunResult read = RunProgram(
        "/usr/bin/env",
        {"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", "wide.ps"}, dir);
    EXPECT_EQ(read.status, 0) << Describe(read);
  }
}

TEST(PagesCli, TheRecipeRemakesTheSameBytes) {
  std::string dir = MakeScratchDir();
  // No -d: the seed comes from the clock and the recipe names it.
  const char* shape =
      "-x 0 300 -y 0 400 -t 9 9 --page 4x6in --margin 0.25in --line-width 0.75 --label";
  RunResult first = RunTrimazeBinary(
      SplitArgs(std::string("--quiet -o a.svg a.pdf ") + shape + " --dpi 50"), dir);
  ASSERT_EQ(first.status, 0) << first.err;
  std::string recipe = RecipeOf(ReadFile(dir + "/a.svg"));
  ASSERT_EQ(recipe.rfind("trimaze -d ", 0), 0u) << recipe;
  EXPECT_EQ(recipe.substr(recipe.find(' ', 11) + 1), shape);
  EXPECT_NE(ReadFile(dir + "/a.pdf").find("/Subject (" + recipe + ")"), std::string::npos);

  std::vector<std::string> again = SplitArgs(recipe.substr(8));
  for (const char* ext : {"svg", "pdf", "png", "ps"}) {
    std::vector<std::string> args = again;
    args.insert(args.end(), {"-o", std::string("b.") + ext, std::string("c.") + ext});
    for (const char* run : {"1", "2"}) {
      RunResult r = RunTrimazeBinary(args, dir + "/" + run);
      ASSERT_EQ(r.status, 0) << ext << ": " << r.err;
    }
    for (const char* file : {"b.", "c."}) {
      std::string name = std::string(file) + ext;
      std::string bytes = ReadFile(dir + "/1/" + name);
      EXPECT_FALSE(bytes.empty()) << name;
      EXPECT_EQ(bytes, ReadFile(dir + "/2/" + name)) << name;
    }
  }
  // The first run's solution file, remade from its recipe.
  EXPECT_EQ(ReadFile(dir + "/1/c.pdf"), ReadFile(dir + "/a.pdf"));
}

TEST(PagesCli, PostScriptGetsThePageOnlyWhenAskedFor) {
  std::string plain = RunTrimazeBinary(SplitArgs("-d 2 -u 5 5"), MakeScratchDir()).out;
  std::string fitted =
      RunTrimazeBinary(SplitArgs("-d 2 -u 5 5 --page a4 --line-width 0.5"), MakeScratchDir()).out;
  std::string wide =
      RunTrimazeBinary(SplitArgs("-d 2 -u 5 5 --line-width 2"), MakeScratchDir()).out;
  EXPECT_EQ(plain.find("%%BoundingBox"), std::string::npos);
  EXPECT_EQ(fitted.rfind("%!PS-Adobe-2.0\n%%BoundingBox: 0 0 596 842\n% Header / functions\n"
                         "<< /PageSize [595.276 841.89] >> setpagedevice\n",
                         0),
            0u);
  EXPECT_NE(fitted.find(" scale\n1 setlinecap 1 setlinejoin 0.4"), std::string::npos);
  EXPECT_NE(wide.find("% Header / functions\n1 setlinecap 1 setlinejoin 2 setlinewidth\n"),
            std::string::npos);
  // Everything after the header is the plain page's.
  EXPECT_EQ(plain.substr(plain.find("/i\n")), fitted.substr(fitted.find("/i\n")));
  EXPECT_TRUE(ParsePage(fitted).ok);
}
