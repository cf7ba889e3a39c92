// The command line as a user meets it: the built binary, its messages, exit
// statuses and the files it creates.
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/postscript_page.h"
#include "testing/run_binary.h"

namespace {

// Runs the built program with whole command lines and compares standard output, standard error,
// exit status and created files with exact expectations. Most tests loop over a table: a row's
// words go through SplitArgs into RunTrimazeBinary with a directory from MakeScratchDir, and the
// RunResult is checked field by field. Drawings are not compared with stored pages; they are
// parsed by ParsePage or compared with the output of another run. The help and usage texts here
// are full copies of what the program prints, so a change of wording there has to be made here
// too.
const char kHelp[] =
    "trimaze 1.0 - triangle maze generator\n\nOptions:\n"
    "-x <minx> <maxx>    set x range (default is 72 540)\n"
    "-y <miny> <maxy>    set y range (default is 72 720)\n"
    "-d <seed>           seed random number generator with <seed>\n"
    "                    (default is to use time)\n\n"
    "-g                  render to glut window\n"
    "-o <output> [sol]   set output files (default is stdout)\n"
    "                    if [sol] is anything not starting with\n"
    "                    '-', solution path will be written to\n"
    "                    that file.\n\n"
    "-i <file>           add points listed in <file>\n"
    "-u <column> <row>   add uniform rectangular grid points\n"
    "-t <column> <row>   add uniform triangular grid points\n"
    "-b <column> <row>   add blob grid points\n"
    "-c <ring> <div>     add circular grid points\n"
    "-s <spoke> <step>   add spiral grid points\n"
    "-r <count>          add <count> random points\n\n";

// --help: the -h text, then the long options and the exit statuses.
const std::string kLongHelp =
    std::string(kHelp) +
    "Long options:\n"
    "--help              print this help and exit\n"
    "--version           print the version and exit\n"
    "--quiet             never show the progress line\n"
    "--format=FORMAT     ps, svg, pdf or png (default: from each file name)\n"
    "--page=PAPER        fit to letter, legal, tabloid, a5-a0 or WxH+unit (24x36in)\n"
    "--margin=LENGTH     border in pt, in, mm or cm (36pt; 72pt without --page)\n"
    "--line-width=POINTS width of the walls in points (default: 1 drawing unit)\n"
    "--dpi=N             resolution of PNG output (default 150)\n"
    "--count=N           make N mazes, seeds -d, -d + 1, ...: a book (default 1)\n"
    "--label             caption each maze with its number and seed\n"
    "--jobs=N            threads making a book's mazes (default: cores)\n"
    "--carve=STYLE       sweep (default), backtrack (hard), prim (easy) or wilson\n"
    "--braid=F           open a share F (0 to 1) of the dead ends into loops\n"
    "--stats[=json]      print each maze's figures on standard error (as JSON)\n"
    "--answers=WHERE     separate (the second -o file), after (same file) or none\n"
    "--ends=STYLE        cells (default), colours (start red, goal green) or openings\n"
    "--start=PLACE       bottom (default), top, left, right, top-left, ... or X,Y\n"
    "--goal=PLACE        top (default), bottom, left, right, bottom-right, ... or X,Y\n"
    "--shape=NAME|FILE   maze in circle, ellipse, heart, star, hexagon, ring or FILE\n"
    "--threshold=V       an image's inside is darker than V (0 to 1, default 0.5)\n"
    "--invert            an image's inside is its light and transparent part\n"
    "--fill=N            add about N points spread evenly over the shape\n"
    "--cells=N           an even fill of about N cells (default 800 with --shape)\n"
    "--cell-size=LENGTH  with --page: cells of about LENGTH on paper, e.g. 1cm\n"
    "\nExit status: 0 when the maze was made and written (or shown); 1 when\n"
    "an option was refused or any stage failed: a point source, the\n"
    "triangulation, the maze or writing. Warnings (points skipped or not\n"
    "inserted, no path from start to end) leave it 0.\n";

// Expected on standard output, with status 1, when the program gets no arguments at all; the first
// row of MessagesAndStatuses checks it.
const char kUsage[] =
    "trimaze 1.0 - triangle maze generator\n\n"
    "No options specified.  Try trimaze -h for help\n";

// Accepts whatever ParsePage can read as a page. Used where a drawing is expected but its exact
// bytes are not the point.
bool IsPage(const std::string& text) { return ParsePage(text).ok; }

}  // namespace

TEST(CommandLine, MessagesAndStatuses) {
  // stdout "PAGE" means a complete PostScript page.
  struct {
    // Split into words by SplitArgs before the run.
    const char* args;
    // The exact standard output, or the word PAGE. Refusals of an option are expected here, on
    // standard output, and not in err.
    const char* out;
    // The exact standard error. An empty string demands silence, so a stray warning or progress
    // line fails the row.
    const char* err;
    // Goes with the whole run, not with the page: "-u 2 2 -d 1 -u 3 3" still prints a page from
    // its second grid, yet must end with 1 because its first grid failed.
    int status;
  } cases[] = {
      {"", kUsage, "", 1},
      {"-h", kHelp, "", 1},
      {"-q", kHelp, "", 1},
      {"-", kHelp, "", 1},
      {"-d 1 -u 3 3 -z", kHelp, "", 1},
      {"-x 10 -5", kHelp, "", 1},
      // Long options; an unknown one is named in one line.
      {"--help", kLongHelp.c_str(), "", 0},
      {"--help -z", kLongHelp.c_str(), "", 0},
      {"-z --help", kHelp, "", 1},
      {"--version", "trimaze 1.0\n", "", 0},
      {"-d 1 --version -u 3", "trimaze 1.0\n", "", 0},
      {"--helper", "Unknown option --helper; try --help\n", "", 1},
      {"--pa=a4 -u 3 3", "Unknown option --pa; try --help\n", "", 1},
      {"-d 1 -u 3 3 --bogus", "Unknown option --bogus; try --help\n", "", 1},
      {"--", kHelp, "", 1},
      {"--quiet=yes -u 3 3", "Option --quiet takes no value\n", "", 1},
      {"-d 1 --quiet -u 3 3", "PAGE", "", 0},
      {"-d 1 -i --help -u 3 3", "PAGE", "Can not open --help\nLoadGrid(\"--help\") failed\n",
       1},  // a required value is taken as it is
      {"-u 5", "Not enough arguments\n", "", 1},
      {"-d 1 -u 3 3 -o", "Not enough arguments\n", "", 1},
      {"-r", "Not enough arguments\n", "", 1},
      {"-o no/such/folder/maze.ps", "Can not create no/such/folder/maze.ps\n", "", 1},
      {"-o ok.ps no/such/folder/sol.ps", "Can not create no/such/folder/sol.ps\n", "", 1},
      {"-x inf -u 3 3", "The x range must be finite numbers\n", "", 1},
      {"-y 0 nan -u 3 3", "The y range must be finite numbers\n", "", 1},
      {"-x 1e400 -u 3 3", "The x range must be finite numbers\n", "", 1},
      // Any failed stage makes the status 1, and the run goes on after a
      // failed point source.
      {"-d 5", "", "nodes = 0, need at least 3\nError creating maze\n", 1},
      {"-u 2 2 -d 1 -u 3 3", "PAGE", "Parameter out of range\nUniformGrid() failed\n", 1},
      {"-d 1 -r 2", "",
       "Parameter out of range\nRandomGrid() failed\nnodes = 0, need at least 3\nError creating "
       "maze\n",
       1},
      {"-d 1 -i missing.txt -u 3 3", "PAGE",
       "Can not open missing.txt\nLoadGrid(\"missing.txt\") failed\n", 1},
      // A single maze's figures come once it is made, before its page is
      // refused; a book's come only with pages.
      {"-d 1 -u 3 3 --stats --dpi 100000 -o a.png", "",
       "Maze 1, seed 1: 18 cells, 5 dead ends, a solution of 10 cells (55.6% of all) with 3 "
       "decisions\nCan not write a.png: the page of 850000 x 1100000 pixels is too large for PNG; "
       "lower --dpi or fit it to a paper with --page\n",
       1},
      {"-d 1 -u 3 3 --stats --dpi 100000 --count 2 -o a.png", "",
       "Maze 1, seed 1: Can not write a-1.png: the page of 850000 x 1100000 pixels is too large "
       "for PNG; lower --dpi or fit it to a paper with --page\nMaze 2, seed 2: Can not write "
       "a-2.png: the page of 850000 x 1100000 pixels is too large for PNG; lower --dpi or fit it "
       "to a paper with --page\n",
       1},
  };
  // The checks in this loop are EXPECT, not ASSERT, so one failing row does not hide the rows
  // after it. Their messages carry the arguments, which is how a failure is traced to its row.
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    RunResult r = RunTrimazeBinary(SplitArgs(c.args), dir);
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address.
    if (std::string(c.out) == "PAGE")
      EXPECT_TRUE(IsPage(r.out)) << "'" << c.args << "' printed:\n" << r.out;
    else
      EXPECT_EQ(r.out, c.out) << "'" << c.args << "'";
    EXPECT_EQ(r.err, c.err) << "'" << c.args << "'";
    EXPECT_EQ(r.status, c.status) << "'" << c.args << "'";
  }
}

// A command line with two faults reports one, always the same whatever
// their order: the options that set values first, in command-line order;
// then the margin, the ends' places, a book's needs, the point files, the
// answers' file; then -x and -y, and a malformed option, where they stand
// among the -o whose files can not be created.
TEST(CommandLine, OfTwoFaultsTheChecksOrderTellsWhichIsReported) {
  const char kCarve[] = "Option --carve takes sweep, backtrack, prim or wilson\n";
  const char kPage[] =
      "Option --page takes letter, legal, tabloid, a5, a4, a3, a2, a1, a0 or WxH with a unit "
      "(in, mm, cm, pt), e.g. 24x36in\n";
  // Provoked by a 300pt margin on a5. That sheet is about 420 by 595 points, and margins on two
  // opposite sides take 600, so nothing is left either way.
  const char kMargin[] = "Option --margin takes a length that leaves room on the page\n";
  // Both rows that name top twice carry a second fault. The margin wins over this message, and
  // this message wins over a book's conflict with -g.
  const char kSamePlace[] =
      "Options --start and --goal name the same place; the ends must be two cells\n";
  // Which of the two book messages appears depends on whether -g or the -o stands first: "-g -o
  // /dev/stdout" gives this one, "-o /dev/stdout ... -g" gives the next.
  const char kBookViewer[] = "Option --count above 1 makes pages, which -g does not\n";
  const char kBookStdout[] =
      "Option --count above 1 puts SVG and PNG pages in numbered files beside /dev/stdout, "
      "which is not a regular file\n";
  // Expected even though the same row also gives -o two names with --answers=none, which shows
  // that the point files are checked before the answers' file.
  const char kPointFile[] = "Can not create new.ps: it is the point file new.ps\n";
  const char kAnswers[] = "Option --answers=none writes one file: -o takes one name with it\n";
  // Trades places with the range message: "-o no/such/a.ps -x inf" reports the file, "-x inf -o
  // no/such/a.ps" the range. An option that sets a value, such as a bad --carve, is still reported
  // first even when it stands after the -o.
  const char kCreate[] = "Can not create no/such/a.ps\n";
  const char kRange[] = "The x range must be finite numbers\n";
  struct {
    const char* args;
    const char* out;
  } cases[] = {
      {"--carve bogus --page bogus", kCarve},
      {"--page bogus --carve bogus", kPage},
      {"-x inf --page bogus", kPage},
      {"-o no/such/a.ps --carve bogus", kCarve},
      {"--start top --goal top --page a5 --margin 300pt", kMargin},
      {"--start top --goal top --count 2 -g", kSamePlace},
      {"--count 2 -g -o /dev/stdout --format svg", kBookViewer},
      {"--count 2 -o /dev/stdout --format svg -g", kBookStdout},
      {"-i new.ps -o new.ps --count 2 -g", kBookViewer},
      {"--answers none -o new.ps b.ps -i new.ps", kPointFile},
      {"--answers none -o a.ps a.ps", kAnswers},  // not: the same file twice
      {"-o no/such/a.ps -x inf", kCreate},
      {"-x inf -o no/such/a.ps", kRange},
      {"-o no/such/a.ps --bogus", kCreate},
      {"--bogus -o no/such/a.ps", "Unknown option --bogus; try --help\n"},
      {"-o no/such/a.ps -u 3", kCreate},
      {"-u 3 --carve bogus", "Not enough arguments\n"},
      {"--carve bogus --quiet=1", kCarve},
      {"--quiet=1 --carve bogus", "Option --quiet takes no value\n"},
  };
  for (const auto& c : cases) {
    // The expectations below print no arguments of their own; this trace adds them to a failure.
    SCOPED_TRACE(c.args);
    // The prefix supplies a seed and a valid grid, so a row's faults are those written in its own
    // text and lack of points is not one of them.
    RunResult r =
        RunTrimazeBinary(SplitArgs(std::string("-d 1 -u 3 3 ") + c.args), MakeScratchDir());
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 1);
  }
}

// The first character may be '-', '/' or even 'x', and letters after the second are ignored, so
// "xd", "/d" and "-delta" all mean -d. Each spelling must give the same bytes as the plain form.
TEST(CommandLine, OptionLetterIsTheSecondCharacterInAnyCase) {
  std::string dir = MakeScratchDir();
  RunResult plain = RunTrimazeBinary(SplitArgs("-d 3 -u 4 5"), dir);
  // Stops here if the reference run gave no page; otherwise the spellings could match it by
  // printing the same error.
  ASSERT_TRUE(IsPage(plain.out));
  for (const char* args : {"-D 3 -U 4 5", "/d 3 /u 4 5", "xd 3 xu 4 5", "-delta 3 -uniform 4 5"}) {
    RunResult r = RunTrimazeBinary(SplitArgs(args), dir);
    EXPECT_EQ(r.out, plain.out) << args;
    EXPECT_EQ(r.status, 0) << args;
  }
}

// The seed has to be settled before any random point is drawn: "-r 50 -d 7" must equal "-d 7 -r
// 50", although the points are asked for first. The run with seed 8 must differ, which rules out a
// program that ignores -d.
TEST(CommandLine, LastSeedWinsWherever) {
  std::string dir = MakeScratchDir();
  RunResult a = RunTrimazeBinary(SplitArgs("-d 7 -r 50"), dir);
  RunResult b = RunTrimazeBinary(SplitArgs("-r 50 -d 7"), dir);
  RunResult c = RunTrimazeBinary(SplitArgs("-d 1 -r 50 -d 7"), dir);
  RunResult d = RunTrimazeBinary(SplitArgs("-d 8 -r 50"), dir);
  ASSERT_TRUE(IsPage(a.out));
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.out, c.out);
  EXPECT_NE(a.out, d.out);
}

// Two values are the low and high ends of the range. A single value is a size added to the default
// low end of 72, so "-x 400" gives 72 to 472 and "-y 500" gives 72 to 572.
TEST(CommandLine, RectangleForms) {
  struct {
    const char* range;
    double low, high;  // the x or y extent of a -u 3 3 grid
    // Chooses which coordinates are measured, since low and high describe one axis only.
    bool is_x;
  } cases[] =
      {
          {"-x 400", 72, 472, true},      {"-x 100 300", 100, 300, true},
          {"-y 500", 72, 572, false},     {"-y 100 400", 100, 400, false},
          {"-x abc", 72, 612, true},       // unreadable: maxx keeps 540, then + 72
          {"-x 100 abc", 100, 540, true},  // unreadable second value keeps maxx
          {"-x 0x10 0x20", 16, 32, true},  // "%lf" reads hexadecimal floats
      };
  for (const auto& c : cases) {
    std::string args = std::string("-d 1 ") + c.range + " -u 3 3";
    RunResult r = RunTrimazeBinary(SplitArgs(args), MakeScratchDir());
    Page page = ParsePage(r.out);
    // Has to stop the test, because min_element and max_element below are dereferenced and an
    // empty vector has no element to point to.
    ASSERT_TRUE(page.ok) << args;
    const std::vector<double>& v = c.is_x ? page.x : page.y;
    // The grid has points on the edges of the rectangle, so the smallest and largest coordinates
    // are the range itself. The values in the table are whole numbers, which lets them be compared
    // exactly.
    EXPECT_EQ(*std::min_element(v.begin(), v.end()), c.low) << args;
    EXPECT_EQ(*std::max_element(v.begin(), v.end()), c.high) << args;
  }
}

// A lone name gets the page with the solution; of two names, the first gets the bare maze and the
// second the solution. A later -o replaces only the names it gives: after "-o a.ps b.ps -o c.ps"
// the maze goes to c.ps and the solution still to b.ps, while a.ps stays behind, created but
// empty.
TEST(CommandLine, OutputFiles) {
  struct {
    const char* args;
    const char* empty;     // files that must exist and be empty
    const char* maze;      // file with the maze without the solution
    const char* solution;  // file with the maze and its solution
  } cases[] = {
      {"-o maze.ps sol.ps -u 4 4", "", "maze.ps", "sol.ps"},
      {"-o maze.ps -u 4 4", "", "", "maze.ps"},
      {"-o a.ps b.ps -o c.ps -u 4 4", "a.ps", "c.ps", "b.ps"},
      {"-o a.ps -o c.ps d.ps -u 4 4", "a.ps", "c.ps", "d.ps"},
      {"-u 4 4 -o maze.ps -x", "", "", ""},  // an option error after -o
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 2 ") + c.args), dir);
    // Checks both directions at once: a successful run writes to its files and prints nothing, and
    // a failed one prints its message. The row ending in a bare -x is the failing case.
    EXPECT_EQ(r.out.empty(), r.status == 0) << c.args;
    for (const std::string& name : SplitArgs(c.empty)) {
      EXPECT_TRUE(FileExists(dir + "/" + name)) << c.args << ": " << name;
      EXPECT_EQ(ReadFile(dir + "/" + name), "") << c.args << ": " << name;
    }
    // An empty name in the table means there is no such file to check.
    if (*c.maze) {
      Page page = ParsePage(ReadFile(dir + "/" + c.maze));
      EXPECT_TRUE(page.ok) << c.args;
      EXPECT_FALSE(page.has_solution) << c.args;
    }
    if (*c.solution) {
      Page page = ParsePage(ReadFile(dir + "/" + c.solution));
      EXPECT_TRUE(page.ok) << c.args;
      EXPECT_TRUE(page.has_solution) << c.args;
      EXPECT_FALSE(page.solution.empty()) << c.args;
    }
  }
}

TEST(CommandLine, RequiredValuesAreTakenAsTheyAre) {
  // '-o -u' names the output file "-u"; nothing else follows, so no points,
  // and the file made for the page goes again.
  std::string dir = MakeScratchDir();
  // The words are given as a list, without SplitArgs, so "-u" reaches the program plainly as the
  // word after -o.
  RunResult r = RunTrimazeBinary({"-o", "-u"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nodes = 0, need at least 3\nError creating maze\n");
  EXPECT_FALSE(FileExists(dir + "/-u"));
  // Followed by a grid, the file "-u" gets the page.
  r = RunTrimazeBinary({"-o", "-u", "-u", "4", "4"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ParsePage(ReadFile(dir + "/-u")).ok);
}

// Without -o the page on standard output shows the solution, so it must equal the second of two
// output files byte for byte.
TEST(CommandLine, SameSeedSameMazeSolutionMatchesSingleOutput) {
  std::string dir = MakeScratchDir();
  RunResult single = RunTrimazeBinary(SplitArgs("-d 11 -t 7 9"), dir);
  RunResult files = RunTrimazeBinary(SplitArgs("-d 11 -t 7 9 -o m.ps s.ps"), dir);
  ASSERT_EQ(files.status, 0);
  EXPECT_EQ(ReadFile(dir + "/s.ps"), single.out);
  std::string maze = ReadFile(dir + "/m.ps");
  // The two variants differ only by the solution section.
  size_t cut = single.out.find("\n% Solution\n");
  // The solution section stands between these two marks. Leaving out the text from "% Solution" up
  // to "% Maze" must give exactly the file without the solution.
  size_t resume = single.out.find("\n% Maze\n");
  // With no mark found, substr(0, cut) would take the whole page, and the comparison below would
  // say nothing useful.
  ASSERT_NE(cut, std::string::npos);
  EXPECT_EQ(maze, single.out.substr(0, cut) + single.out.substr(resume));
}

// /dev/full can be opened, but writing to it fails for lack of space. That reaches the errors that
// come after the file was opened, unlike the "Can not create" rows above.
TEST(CommandLine, FailedWritesAreReported) {
  std::string dir = MakeScratchDir();
  RunResult file = RunTrimazeBinary(SplitArgs("-d 1 -u 3 3 -o /dev/full"), dir);
  EXPECT_EQ(file.err, "Error writing /dev/full\n");
  EXPECT_EQ(file.status, 1);

  // The first file can be written here, and the failure of the second alone must still make the
  // status 1.
  RunResult second = RunTrimazeBinary(SplitArgs("-d 1 -u 3 3 -o ok.ps /dev/full"), dir);
  EXPECT_EQ(second.err, "Error writing /dev/full\n");
  EXPECT_EQ(second.status, 1);

  // Whatever standard output was to carry, a page or a message, is reported
  // once when it cannot be written.
  RunOptions full;
  // Sends only standard output to the full device; standard error is still captured and checked.
  full.redirect = ">/dev/full";
  // Covers a page, two messages that normally end with 0, and an option error. Its "Not enough
  // arguments" also goes to standard output, so there too the failed write is what gets reported.
  for (const char* args : {"-d 1 -u 3 3", "--help", "--version", "-d 1 -u 3"}) {
    RunResult out = RunTrimazeBinary(SplitArgs(args), dir, full);
    EXPECT_EQ(out.err, "Error writing standard output\n") << args;
    EXPECT_EQ(out.status, 1) << args;
  }
}
