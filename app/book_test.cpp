// Books through the built binary: every page is the page of the run with
// its own seed, the number of threads changes no byte, readers find the
// pages, numbered files are named as promised, failures leave gaps, and
// the options that cannot make a book are refused.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "testing/run_binary.h"
#include "testing/sanitizers.h"

namespace {

const char kShape[] = "-u 6 7 -r 20";  // random points: each seed moves them

// A single run's PostScript as a book holds it: without its first line and
// its bounding box.
std::string PageOfSingleRun(const std::string& ps) {
  std::string page = ps.substr(ps.find('\n') + 1);
  if (page.rfind("%%BoundingBox:", 0) == 0) page.erase(0, page.find('\n') + 1);
  return page;
}

// The page of maze k (from 1) of a book in the format ext, with the recipe
// it names; for SVG and PNG, the numbered file.
struct BookPage {
  std::string bytes, recipe;
};

BookPage PageOfBook(const std::string& dir, const std::string& name, const std::string& ext, int k,
                    int count) {
  BookPage p;
  if (ext == "svg" || ext == "png") {
    std::string digits = std::to_string(k);
    digits.insert(0, std::to_string(count).size() - digits.size(), '0');
    p.bytes = ReadFile(dir + "/" + name + "-" + digits + "." + ext);
    return p;
  }
  std::string book = ReadFile(dir + "/" + name + "." + ext);
  if (ext == "ps") {
    std::vector<std::string> bodies = Between(book, "\nsave\n", "restore\n%%");
    std::vector<std::string> heads = Between(book, "%%Page: ", "\nsave\n");
    if (static_cast<size_t>(k) > bodies.size() || heads.size() != bodies.size()) return p;
    p.bytes = bodies[k - 1];
    p.recipe = heads[k - 1].substr(heads[k - 1].rfind(": ") + 2);
    return p;
  }
  std::vector<std::string> streams = Between(book, "stream\n", "\nendstream");
  std::vector<std::string> titles = Between(book, "<< /Title (", ") /Parent");
  if (static_cast<size_t>(k) > streams.size() || titles.size() != streams.size()) return p;
  p.bytes = streams[k - 1];
  p.recipe = titles[k - 1].substr(titles[k - 1].find(": ") + 2);
  return p;
}

// The page of a single run as the book holds it, and the recipe it names.
BookPage PageOfSingleRun(const std::string& path, const std::string& ext) {
  BookPage p;
  std::string bytes = ReadFile(path);
  if (ext == "ps") {
    p.bytes = PageOfSingleRun(bytes);
  } else if (ext == "pdf") {
    std::vector<std::string> streams = Between(bytes, "stream\n", "\nendstream");
    std::vector<std::string> subjects = Between(bytes, "/Subject (", ") /Creator");
    if (streams.size() == 1 && subjects.size() == 1) {
      p.bytes = streams[0];
      p.recipe = subjects[0];
    }
  } else {
    p.bytes = bytes;
  }
  return p;
}

// Every file of a folder with its bytes, by name.
std::string Listing(const std::string& dir) {
  RunResult r =
      RunProgram("/bin/sh", {"-c", "for f in *; do echo \"== $f\"; cat \"$f\"; done"}, dir);
  return r.out;
}

}  // namespace

TEST(Book, EachPageIsTheRunWithItsOwnSeed) {
  const struct {
    const char* ext;
    const char* extra;  // more options for book and single runs alike
  } cases[] = {
      {"ps", ""},           {"ps", "--page a4"}, {"pdf", ""},
      {"pdf", "--page a5"}, {"svg", ""},         {"png", "--dpi 40"},
  };
  const int kCount = 3;
  for (const auto& c : cases) {
    std::string ext = c.ext, extra = c.extra;
    for (bool two : {false, true}) {
      std::string dir = MakeScratchDir();
      std::string outputs = "-o book." + ext + (two ? " sol." + ext : "");
      std::string args = "-d 500 " + std::string(kShape) + " " + extra + " --count 3 " + outputs;
      RunResult r = RunTrimazeBinary(SplitArgs(args), dir);
      ASSERT_EQ(r.status, 0) << args << ": " << r.err;
      for (int k = 1; k <= kCount; ++k) {
        std::string seed = std::to_string(500 + k - 1);
        std::string single = "-d " + seed + " " + kShape + " " + extra + " -o one." + ext +
                             (two ? " onesol." + ext : "");
        RunResult s = RunTrimazeBinary(SplitArgs(single), dir);
        ASSERT_EQ(s.status, 0) << single << ": " << s.err;
        std::string what = args + ", page " + std::to_string(k);
        const char* pairs[2][2] = {{"book", "one"}, {"sol", "onesol"}};
        for (int o = 0; o < (two ? 2 : 1); ++o) {
          BookPage got = PageOfBook(dir, pairs[o][0], ext, k, kCount);
          BookPage want = PageOfSingleRun(dir + "/" + pairs[o][1] + "." + ext, ext);
          ASSERT_FALSE(want.bytes.empty()) << what;
          EXPECT_TRUE(got.bytes == want.bytes) << what << ": " << pairs[o][0];
          std::string recipe = "trimaze -d " + seed + " " + kShape;
          if (!extra.empty()) recipe += " " + extra;
          if (ext == "pdf" || ext == "ps") {
            EXPECT_EQ(got.recipe, ext == "ps" ? recipe : want.recipe) << what;
          }
        }
      }
    }
  }
}

TEST(Book, ThreadsChangeNoByte) {
  // Seeds 101 and 103 make too few triangles on this little square: their
  // messages come out whole and in order too.
  const char kArgs[] = "-d 100 -x 0 20 -y 0 20 -r 6 --label --count 12 -o b.pdf s.svg";
  std::string reference, reference_err;
  for (const char* jobs : {"1", "2", "7", "12"}) {
    std::string dir = MakeScratchDir();
    std::vector<std::string> args = SplitArgs(kArgs);
    args.push_back("--jobs");
    args.push_back(jobs);
    RunResult r = RunTrimazeBinary(args, dir);
    EXPECT_EQ(r.status, 1) << jobs;
    std::string files = Listing(dir);
    if (reference.empty()) {
      reference = files;
      reference_err = r.err;
      EXPECT_NE(r.err.find("Maze 4, seed 103: Error creating maze\n"), std::string::npos) << r.err;
      continue;
    }
    EXPECT_TRUE(files == reference) << "--jobs " << jobs;
    EXPECT_EQ(r.err, reference_err) << "--jobs " << jobs;
  }
}

TEST(Book, ReadersFindEveryPage) {
  if (!HaveTool("gs") || !HaveTool("qpdf")) GTEST_SKIP() << "Ghostscript or qpdf is not installed";
  std::string dir = MakeScratchDir();
  for (const char* args : {"-d 9 -t 8 9 --count 7 --label -o b.ps s.pdf",
                           "-d 9 -t 8 9 --count 7 --page a4 -o b.ps s.pdf"}) {
    RunResult r = RunTrimazeBinary(SplitArgs(args), dir);
    ASSERT_EQ(r.status, 0) << args << ": " << r.err;
    // The bounding-box device prints one box per page it renders.
    RunResult gs = RunProgram("/usr/bin/env",
                              {"gs", "-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", "b.ps"}, dir);
    size_t boxes = Between(gs.err, "%%BoundingBox:", "\n").size();
    EXPECT_EQ(boxes, 7u) << args << ": " << gs.err;
    EXPECT_NE(ReadFile(dir + "/b.ps").find("%%Trailer\n%%Pages: 7\n"), std::string::npos) << args;
    RunResult check = RunProgram("/usr/bin/env", {"qpdf", "--check", "s.pdf"}, dir);
    EXPECT_EQ(check.status, 0) << args << ": " << check.out << check.err;
    RunResult pages = RunProgram("/usr/bin/env", {"qpdf", "--show-npages", "s.pdf"}, dir);
    EXPECT_EQ(pages.out, "7\n") << args;
  }
}

TEST(Book, CaptionsUnderEveryMazeAndAnswer) {
  if (!HaveTool("gs") || !HaveTool("pdftotext")) GTEST_SKIP() << "Ghostscript or pdftotext missing";
  std::string dir = MakeScratchDir();
  RunResult r = RunTrimazeBinary(SplitArgs("-d 1005 -t 6 6 --count 2 --label -o b.pdf s.ps"), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const char kText[] = "Maze 1 \xC2\xB7 seed 1005\n\n\fMaze 2 \xC2\xB7 seed 1006\n\n\f";
  EXPECT_EQ(RunProgram("/usr/bin/env", {"pdftotext", "b.pdf", "-"}, dir).out, kText);
  RunResult gs = RunProgram(
      "/usr/bin/env",
      {"gs", "-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite", "-sOutputFile=-", "s.ps"}, dir);
  EXPECT_NE(gs.out.find("Maze 2 \xC2\xB7 seed 1006"), std::string::npos) << gs.out;
  // SVG states it as text; a single run captions its maze as number 1.
  r = RunTrimazeBinary(SplitArgs("-d 1005 -t 6 6 --count 2 --label -o m.svg"), dir);
  EXPECT_NE(ReadFile(dir + "/m-2.svg").find(">Maze 2 \xC2\xB7 seed 1006</text>"),
            std::string::npos);
  r = RunTrimazeBinary(SplitArgs("-d 1006 -t 6 6 --label -o one.svg"), dir);
  EXPECT_NE(ReadFile(dir + "/one.svg").find(">Maze 1 \xC2\xB7 seed 1006</text>"),
            std::string::npos);

  // A PNG's caption comes from the system's fonts, and says nothing more,
  // not even in the sanitizer build.
  r = RunTrimazeBinary(SplitArgs("-d 1006 -t 6 6 --label --dpi 30 -o one.png"), dir);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.err, "");

  // On a page narrower than the caption, the caption is made smaller to fit.
  r = RunTrimazeBinary(
      SplitArgs("-d 3000000000 -t 6 6 --count 2 --label --page 1x1in --margin 2pt -o small.pdf"),
      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string boxes = RunProgram("/usr/bin/env", {"pdftotext", "-bbox", "small.pdf", "-"}, dir).out;
  int words = 0;
  for (size_t at = boxes.find("<word xMin=\""); at != std::string::npos;
       at = boxes.find("<word xMin=\"", at + 1)) {
    ++words;
    double left = std::stod(boxes.substr(at + 12));
    double right = std::stod(boxes.substr(boxes.find("xMax=\"", at) + 6));
    EXPECT_GE(left, 0) << boxes;
    EXPECT_LE(right, 72) << boxes;
  }
  EXPECT_EQ(words, 10) << boxes;
}

TEST(Book, NumberedFilesAndCountOne) {
  const struct {
    const char* args;
    const char* files;  // what the folder (with its folder d.x) holds afterwards
  } cases[] = {
      {"--count 3 -o maze.svg", "d.x maze-1.svg maze-2.svg maze-3.svg"},
      {"--count 10 -o m.png s.svg",
       "d.x m-01.png m-02.png m-03.png m-04.png m-05.png m-06.png m-07.png m-08.png m-09.png "
       "m-10.png "
       "s-01.svg s-02.svg s-03.svg s-04.svg s-05.svg s-06.svg s-07.svg s-08.svg s-09.svg "
       "s-10.svg"},
      {"--count 2 --format png -o maze", "d.x maze-1 maze-2"},
      {"--count 2 --format svg -o d.x/maze", "d.x d.x/maze-1 d.x/maze-2"},
      {"--count 2 -o book.pdf s.svg", "book.pdf d.x s-1.svg s-2.svg"},
      {"--count 1 -o maze.svg", "d.x maze.svg"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    RunProgram("/bin/mkdir", {"d.x"}, dir);
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 3 -u 5 5 --dpi 20 ") + c.args), dir);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    RunResult ls = RunProgram("/bin/sh", {"-c", "find * | sort | tr '\\n' ' '"}, dir);
    EXPECT_EQ(ls.out, std::string(c.files) + " ") << c.args;
  }
  // --count 1 writes exactly what the run without it writes.
  std::string dir = MakeScratchDir();
  for (const char* args : {"-d 3 -u 5 5 -o a.pdf a.svg", "-d 3 -u 5 5 --count 1 -o b.pdf b.svg"})
    ASSERT_EQ(RunTrimazeBinary(SplitArgs(args), dir).status, 0) << args;
  EXPECT_EQ(ReadFile(dir + "/a.pdf"), ReadFile(dir + "/b.pdf"));
  EXPECT_EQ(ReadFile(dir + "/a.svg"), ReadFile(dir + "/b.svg"));
}

TEST(Book, AFailedMazeLeavesNoPageAndTheRestAreWritten) {
  // Of seeds 100 to 104, 101 and 103 make fewer than three triangles.
  std::string dir = MakeScratchDir();
  RunResult r = RunTrimazeBinary(
      SplitArgs("-d 100 -x 0 20 -y 0 20 -r 6 --count 5 -o b.ps s.pdf -o m.svg"), dir);
  EXPECT_EQ(r.status, 1);
  // Six points in so small a rectangle crowd: each maze says how many of
  // them were dropped.
  auto dropped = [](const char* maze, const char* n) {
    return std::string(maze) + ": Dropped " + n +
           " of 6 points that lay within 3.16 units of another; use a larger rectangle with -x "
           "and -y, fewer points, or --cells\n";
  };
  EXPECT_EQ(r.err, dropped("Maze 1, seed 100", "1") + dropped("Maze 2, seed 101", "2") +
                       "Maze 2, seed 101: nodes = 2, need at least 3\n"
                       "Maze 2, seed 101: Error creating maze\n" +
                       dropped("Maze 3, seed 102", "1") + dropped("Maze 4, seed 103", "2") +
                       "Maze 4, seed 103: nodes = 1, need at least 3\n"
                       "Maze 4, seed 103: Error creating maze\n" +
                       dropped("Maze 5, seed 104", "1"));
  // The solution book: pages for seeds 100, 102 and 104 in that order.
  std::string pdf = ReadFile(dir + "/s.pdf");
  std::vector<std::string> titles = Between(pdf, "<< /Title (", ") /Parent");
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[1], "Maze 3: trimaze -d 102 -x 0 20 -y 0 20 -r 6");
  EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
  // The numbered files made for the failed mazes go again.
  EXPECT_FALSE(FileExists(dir + "/m-2.svg"));
  EXPECT_FALSE(FileExists(dir + "/m-4.svg"));
  EXPECT_NE(ReadFile(dir + "/m-5.svg").find("-d 104 "), std::string::npos);
  // The first -o's file was replaced by the later -o before anything was
  // made, and stays created and empty.
  EXPECT_TRUE(FileExists(dir + "/b.ps"));
  EXPECT_EQ(ReadFile(dir + "/b.ps"), "");

  // A book in which no maze is made leaves its files as they were.
  WriteFile(dir + "/old.pdf", "old");
  r = RunTrimazeBinary(SplitArgs("-d 101 -x 0 20 -y 0 20 -r 6 --count 1 -o old.pdf"), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(dir + "/old.pdf"), "old");
  r = RunTrimazeBinary(SplitArgs("-d 101 -r 2 --count 3 -o old.pdf"), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(dir + "/old.pdf"), "old");
}

// Mazes that fit in memory one at a time but not four at once: a maze that
// fails for memory beside others is made again alone, and the book is the
// one made without the limit, byte for byte. How far the four overlap
// depends on the machine's timing, so the book is made twice (before, 5
// tries of 8 failed on the 15-core development machine).
TEST(Book, AMazeShortOfMemoryBesideOthersIsMadeAgainAlone) {
#ifdef TRIMAZE_ASAN
  GTEST_SKIP() << "AddressSanitizer needs terabytes of address space";
#endif
  const std::string kBook =
      "-d 1 --count 4 --jobs 4 -x 0 2500 -y 0 2500 --shape heart --fill 100000 -o book.pdf";
  std::string dir = MakeScratchDir();
  ASSERT_EQ(RunTrimazeBinary(SplitArgs(kBook), dir).status, 0);
  const std::string unlimited = ReadFile(dir + "/book.pdf");
  // Each maze peaks at some 65 MB; the four threads' heaps and stacks take
  // some 290 MB of address space besides.
  RunOptions options;
  options.memory_bytes = 460 * kMiB;
  for (int run = 0; run < 2; ++run) {
    RunResult r = RunTrimazeBinary(SplitArgs(kBook), dir, options);
    EXPECT_EQ(r.status, 0) << "run " << run << ": " << Describe(r);
    EXPECT_EQ(r.err, "") << "run " << run;
    EXPECT_TRUE(ReadFile(dir + "/book.pdf") == unlimited) << "run " << run;
  }
}

TEST(Book, OptionsThatCannotMakeABookAreRefused) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"--count 3 --format svg -u 4 4",
       "Option --count above 1 needs -o with file names for SVG and PNG pages\n"},
      {"-o m.pdf --count 2 -g -u 4 4", "Option --count above 1 makes pages, which -g does not\n"},
      {"-o m.svg --count 0", "Option --count takes a whole number from 1 to 1000000\n"},
      {"-o m.svg --count 1000001", "Option --count takes a whole number from 1 to 1000000\n"},
      {"-o m.svg --count=2x", "Option --count takes a whole number from 1 to 1000000\n"},
      {"-o m.svg --jobs -1", "Option --jobs takes a whole number from 1 to 4096\n"},
      {"--label=yes -o m.svg", "Option --label takes no value\n"},
      // Numbered files go beside a regular file only.
      {"--count 2 --format svg -o /dev/stdout -u 4 4",
       "Option --count above 1 puts SVG and PNG pages in numbered files beside /dev/stdout, "
       "which is not a regular file\n"},
      // A refused option anywhere leaves every file uncreated.
      {"--count 50 -o b.svg --page", "Not enough arguments\n"},
      {"-o bad.pdf --bogus", "Unknown option --bogus; try --help\n"},
      {"-o m.svg -x 1 2 --count 4 -x inf", "The x range must be finite numbers\n"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    RunResult r = RunTrimazeBinary(SplitArgs(c.args), dir);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, c.message) << c.args;
    EXPECT_EQ(Listing(dir), "== *\n") << c.args << ": no file is touched";
  }
  // Every maze reads the point files: a pipe would give its points to one.
  std::string dir = MakeScratchDir();
  RunProgram("/usr/bin/mkfifo", {"points"}, dir);
  RunResult r = RunTrimazeBinary(SplitArgs("-i points --count 2 -o m.pdf"), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Option --count above 1 reads the point file points once per maze; a pipe gives its "
            "points once\n");
  EXPECT_FALSE(FileExists(dir + "/m.pdf"));

  // A device behind a name, here a link in the folder, takes no numbered
  // files beside it.
  for (const char* format : {"svg", "png"}) {
    dir = MakeScratchDir();
    ASSERT_EQ(symlink("/dev/null", (dir + "/null." + format).c_str()), 0);
    r = RunTrimazeBinary(SplitArgs(std::string("-d 1 -u 4 4 --count 2 -o null.") + format), dir);
    EXPECT_EQ(r.status, 1) << format;
    EXPECT_EQ(r.out, std::string("Option --count above 1 puts SVG and PNG pages in numbered files "
                                 "beside null.") +
                         format + ", which is not a regular file\n");
    EXPECT_EQ(Listing(dir), std::string("== null.") + format + "\n") << format;
  }

  // When the k-th numbered file cannot be made, the ones made before it are
  // removed again; a file that was there stays as it was.
  dir = MakeScratchDir();
  RunProgram("/bin/mkdir", {"m-3.svg"}, dir);
  WriteFile(dir + "/m-1.svg", "old");
  r = RunTrimazeBinary(SplitArgs("-d 1 -u 4 4 --count 5 -o m.svg"), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Can not create m-3.svg\n");
  EXPECT_EQ(Listing(dir), "== m-1.svg\nold== m-3.svg\n");

  // A numbered file that is a point file is refused before anything is made.
  dir = MakeScratchDir();
  WriteFile(dir + "/p-2.svg", "100 100 200 200 300 100 200 400");
  r = RunTrimazeBinary(SplitArgs("-i p-2.svg --count 3 -o p.svg"), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Can not create p-2.svg: it is the point file p-2.svg\n");
  EXPECT_EQ(Listing(dir), "== p-2.svg\n100 100 200 200 300 100 200 400");
}

// A PDF book keeps what its outline needs in bounded memory: its peak does
// not grow with the count times the length of the recipe (three long -i
// paths here, some 9 kB a page).
TEST(Book, APdfBooksMemoryDoesNotGrowWithItsTitles) {
#ifdef TRIMAZE_ASAN
  GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine, which grows with the count";
#endif
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/p.txt", "100 100 200 200 300 100\n");
  std::string path;
  for (int k = 0; k < 1500; ++k) path += "./";
  path += "p.txt";
  auto peak = [&](int count) {
    RunResult r = RunTrimazeBinary({"-d", "1", "-u", "3", "3", "-i", path, "-i", path, "-i", path,
                                    "--count", std::to_string(count), "--jobs", "2", "-o", "b.pdf"},
                                   dir);
    EXPECT_EQ(r.status, 0) << Describe(r);
    // The largest resident size of any child so far: the runs go from small
    // to large, so each reads its own.
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024.0;  // MB
  };
  double small = peak(2000);
  double large = peak(20000);
  std::printf("peak resident memory: %.1f MB at 2,000 mazes, %.1f MB at 20,000\n", small, large);
  EXPECT_LT(large, small + 40);
  EXPECT_NE(ReadFile(dir + "/b.pdf").find("/Title (Maze 20000: trimaze -d 20000 -u 3 3 -i ./"),
            std::string::npos);
}
