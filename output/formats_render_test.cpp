// Every format shows the PostScript picture: the same mazes written as
// PostScript, PDF, SVG and PNG, rendered by the readers people use
// (Ghostscript, poppler, librsvg, Chromium), agree pixel for pixel with the
// PostScript page as Ghostscript renders it, except along antialiased edges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "testing/image.h"
#include "testing/postscript_page.h"
#include "testing/run_binary.h"

namespace {

// Pixels of the common area that may disagree: a wall's round cap that
// peeks out from under a red cell's corner comes out a pixel different
// between renderers (at most 2 were seen). A single moved wall makes
// hundreds (MovedWallBreaksTheAgreement).
constexpr long kTolerance = 10;
constexpr int kRadius = 1;  // the reach of antialiasing, in pixels

// Runs a reader in dir; its failure is the test's.
void Read(const std::string& dir, const std::vector<std::string>& command) {
  RunResult r = RunProgram("/usr/bin/env", command, dir);
  EXPECT_EQ(r.status, 0) << command[0] << " " << command.back() << ": " << r.out << r.err;
}

Image Ghostscript(const std::string& dir, const std::string& file) {
  Read(dir, {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r72",
             "-sPAPERSIZE=letter", "-sOutputFile=" + file + ".gs.ppm", file});
  return ReadPpm(dir + "/" + file + ".gs.ppm");
}

Image Crop(const Image& image, int x0, int y0, int w, int h) {
  Image out;
  out.width = std::min(w, image.width - x0);
  out.height = std::min(h, image.height - y0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.pixels.push_back(image.At(x0 + x, y0 + y));
  return out;
}

struct Case {
  const char* args;  // with %s for the extension of every output
  std::vector<std::string> outputs;
  std::vector<bool> solution;
};

const Case kCases[] = {
    {"-d 6 -u 6 6 -o small.%s", {"small"}, {true}},
    {"-d 8 -t 7 6 -o maze.%s sol.%s", {"maze", "sol"}, {false, true}},
    {"-d 4 -u 5 7 --page a4 -o a4.%s", {"a4"}, {true}},
    {"-d 3 -c 5 16 -o ring.%s", {"ring"}, {true}},
    // Far coordinates, which PostScript writes relative to the rectangle's
    // corner: scaled to a paper, and on a page of their own size.
    {"-d 2 -x 1000000 1000100 -y 0 130 -t 8 10 --page letter -o far.%s", {"far"}, {true}},
    {"-d 2 -x 1000000 1000100 -y 2000000 2000130 -t 8 10 --margin 20 -o farmargin.%s",
     {"farmargin"},
     {true}},
};

std::string Args(const Case& c, const std::string& ext) {
  std::string args = c.args;
  for (size_t at; (at = args.find("%s")) != std::string::npos;) args.replace(at, 2, ext);
  return args;
}

// Checks one render against the reference and the inks its page must have.
void Compare(const Image& reference, const Image& image, bool solution, const std::string& what) {
  ASSERT_GT(image.width, 0) << what << ": nothing rendered";
  EXPECT_LE(std::abs(image.width - reference.width), 1) << what;
  EXPECT_LE(std::abs(image.height - reference.height), 1) << what;
  std::string where;
  long disagree = CountDisagreements(reference, image, kRadius, &where);
  EXPECT_LE(disagree, kTolerance) << what << ": first at " << where;
  std::vector<long> inks = CountInks(image);
  EXPECT_GT(inks[static_cast<int>(Ink::kBlack)], 0) << what;
  EXPECT_GT(inks[static_cast<int>(Ink::kRed)], 20) << what;
  EXPECT_EQ(inks[static_cast<int>(Ink::kSolution)] > 0, solution) << what;
}

}  // namespace

TEST(FormatsRender, EveryFormatShowsThePostScriptPicture) {
  for (const char* tool : {"gs", "pdftoppm", "qpdf", "rsvg-convert", "chromium"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  std::string dir = MakeScratchDir();
  std::map<std::string, Image> reference;
  std::map<std::string, bool> solution;
  for (const Case& c : kCases)
    for (const char* ext : {"ps", "pdf", "svg", "png"}) {
      std::string args = Args(c, ext) + (std::string(ext) == "png" ? " --dpi 72" : "");
      RunResult r = RunTrimazeBinary(SplitArgs(args), dir);
      ASSERT_EQ(r.status, 0) << args << ": " << r.err;
      for (size_t k = 0; k < c.outputs.size(); ++k) {
        const std::string& name = c.outputs[k];
        solution[name] = c.solution[k];
        if (std::string(ext) == "ps") reference[name] = Ghostscript(dir, name + ".ps");
      }
    }

  // Chromium starts once and shows every SVG side by side, 900 pixels apart.
  std::string html = "<!DOCTYPE html><html><body style=\"margin:0;background:#fff\">\n";
  int slot = 0;
  for (const auto& [name, ref] : reference) {
    html += "<img src=\"" + name +
            ".svg\" style=\"position:absolute;left:" + std::to_string(900 * slot++) +
            "px;top:0;width:" + std::to_string(ref.width) +
            "px;height:" + std::to_string(ref.height) + "px\">\n";
  }
  WriteFile(dir + "/all.html", html + "</body></html>\n");
  Read(dir,
       {"chromium", "--headless", "--no-sandbox", "--hide-scrollbars",
        "--force-device-scale-factor=1", "--screenshot=" + dir + "/chromium.png",
        "--window-size=" + std::to_string(900 * slot) + ",900", "file://" + dir + "/all.html"});
  Image browser = ReadPng(dir + "/chromium.png");

  slot = 0;
  for (const auto& [name, ref] : reference) {
    bool sol = solution[name];
    ASSERT_EQ(ref.width > 0 && ref.height > 0, true) << name;
    Compare(ref, ref, sol, name + ".ps by gs");
    Read(dir, {"qpdf", "--check", name + ".pdf"});
    Compare(ref, Ghostscript(dir, name + ".pdf"), sol, name + ".pdf by gs");
    Read(dir, {"pdftoppm", "-r", "72", "-singlefile", name + ".pdf", name + ".poppler"});
    Compare(ref, ReadPpm(dir + "/" + name + ".poppler.ppm"), sol, name + ".pdf by pdftoppm");
    Read(dir, {"rsvg-convert", "--dpi-x", "72", "--dpi-y", "72", "-o", name + ".rsvg.png",
               name + ".svg"});
    Compare(ref, ReadPng(dir + "/" + name + ".rsvg.png"), sol, name + ".svg by rsvg-convert");
    Compare(ref, Crop(browser, 900 * slot++, 0, ref.width, ref.height), sol,
            name + ".svg by chromium");
    Compare(ref, ReadPng(dir + "/" + name + ".png"), sol, name + ".png");
  }
}

TEST(FormatsRender, MovedWallBreaksTheAgreement) {
  if (!HaveTool("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  std::string dir = MakeScratchDir();
  ASSERT_EQ(RunTrimazeBinary(SplitArgs("-d 6 -u 6 6 -o small.ps"), dir).status, 0);
  std::string text = ReadFile(dir + "/small.ps");
  Page page = ParsePage(text);
  ASSERT_TRUE(page.ok);
  // An open edge of a route cell gets the wall of the last line instead.
  std::set<std::pair<int, int>> walls;
  for (auto w : page.walls)
    walls.insert({std::min(w.first, w.second), std::max(w.first, w.second)});
  std::pair<int, int> open{-1, -1};
  for (const auto& t : page.solution)
    for (int i = 0; i < 3 && open.first < 0; ++i) {
      std::pair<int, int> e{std::min(t[i], t[(i + 1) % 3]), std::max(t[i], t[(i + 1) % 3])};
      if (!walls.count(e)) open = e;
    }
  ASSERT_GE(open.first, 0);
  auto last = page.walls.back();
  std::string line = std::to_string(last.first) + " " + std::to_string(last.second) + " e\n";
  size_t at = text.rfind(line);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, line.size(),
               std::to_string(open.first) + " " + std::to_string(open.second) + " e\n");
  WriteFile(dir + "/moved.ps", text);
  std::string where;
  long disagree = CountDisagreements(Ghostscript(dir, "small.ps"), Ghostscript(dir, "moved.ps"),
                                     kRadius, &where);
  EXPECT_GT(disagree, 3 * kTolerance);
}
