// The option parser on its own: what it reads into the command line's
// record and how it describes a refusal (which option, which value, why,
// where it is reported), with no file touched and nothing printed.
#include "app/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "testing/run_binary.h"

namespace {

struct Read {
  std::vector<std::string> words;  // the arguments, which the record points into
  Reading reading;
  CommandLine line;
  OptionProblem problem;
};

// Reads args (after the program's name) in dir.
Read ReadIn(const std::string& args, const std::string& dir) {
  Read r;
  r.words = SplitArgs("trimaze " + args);
  std::vector<char*> argv;
  for (std::string& w : r.words) argv.push_back(&w[0]);
  char here[4096];
  EXPECT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(chdir(dir.c_str()), 0);
  r.reading = ReadCommandLine(static_cast<int>(argv.size()), argv.data(), &r.line, &r.problem);
  EXPECT_EQ(chdir(here), 0);
  return r;
}

TEST(Options, RefusalsSayWhichOptionWhichValueAndWhy) {
  const struct {
    const char* args;
    const char* option;
    const char* value;
    OptionProblem::Reason reason;
    bool in_order;
    int outputs_before;
    const char* line;  // none: the -h text stands for it
  } cases[] = {
      {"--carve maze", "--carve", "maze", OptionProblem::kBadValue, false, 0,
       "Option --carve takes sweep, backtrack, prim or wilson\n"},
      {"--ends=dots", "--ends", "dots", OptionProblem::kBadValue, false, 0,
       "Option --ends takes cells, colours or openings\n"},
      {"--answers later", "--answers", "later", OptionProblem::kBadValue, false, 0,
       "Option --answers takes separate, after or none\n"},
      {"--format gif", "--format", "gif", OptionProblem::kBadValue, false, 0,
       "Option --format takes ps, svg, pdf or png\n"},
      {"--goal 0x10,100", "--goal", "0x10,100", OptionProblem::kBadValue, false, 0,
       "Option --goal takes bottom, top, left, right, bottom-left, bottom-right, top-left, "
       "top-right or X,Y in drawing units, e.g. 100,200\n"},
      {"--start top --goal top", "--goal", "", OptionProblem::kConflict, false, 0,
       "Options --start and --goal name the same place; the ends must be two cells\n"},
      {"--start top", "--start", "", OptionProblem::kConflict, false, 0,
       "Option --start names top, where the goal is when --goal is not given; the ends must "
       "be two cells\n"},
      {"--page a5 --margin 300pt", "--margin", "", OptionProblem::kConflict, false, 0,
       "Option --margin takes a length that leaves room on the page\n"},
      // Where they stand: after the files of the -o options before them.
      {"-o a.ps -o b.ps -x inf -o c.ps", "-x", "inf", OptionProblem::kBadValue, true, 2,
       "The x range must be finite numbers\n"},
      {"-o a.ps b.ps --bogus=1", "--bogus", "", OptionProblem::kUnknown, true, 1,
       "Unknown option --bogus; try --help\n"},
      {"-o a.ps -z", "-z", "", OptionProblem::kUnknown, true, 1, nullptr},
      {"--quiet=yes", "--quiet", "yes", OptionProblem::kNoValue, true, 0,
       "Option --quiet takes no value\n"},
      {"-o a.ps -u 3", "-u", "", OptionProblem::kMissingValue, true, 1, "Not enough arguments\n"},
      // The options that set values are reported first, wherever they stand.
      {"-x inf --dpi 0", "--dpi", "0", OptionProblem::kBadValue, false, 0,
       "Option --dpi takes a positive number of dots per inch, e.g. 300\n"},
  };
  std::string dir = MakeScratchDir();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Read r = ReadIn(c.args, dir);
    EXPECT_EQ(r.reading, Reading::kRefused);
    EXPECT_EQ(r.problem.option, c.option);
    EXPECT_EQ(r.problem.value, c.value);
    EXPECT_EQ(r.problem.reason, c.reason);
    EXPECT_EQ(r.problem.in_order, c.in_order);
    if (c.in_order) {
      EXPECT_EQ(r.problem.outputs_before, c.outputs_before);
    }
    EXPECT_EQ(r.problem.line, c.line != nullptr ? c.line : "");
  }
  // Reading touches no file: none of the -o files exists.
  EXPECT_EQ(NamesIn(dir), std::set<std::string>{});
}

// What was asked, as a plain record: the files in command-line order, the
// answers of --help and --version, and the recipe's words.
TEST(Options, WhatWasAsked) {
  std::string dir = MakeScratchDir();
  Read r = ReadIn("-d 7 -o a.ps b.ps -g -i pts.txt -u 3 4 --carve prim -o c.svg", dir);
  ASSERT_EQ(r.reading, Reading::kRun);
  EXPECT_TRUE(r.line.seeded);
  EXPECT_EQ(r.line.seed, 7u);
  EXPECT_TRUE(r.line.viewer);
  EXPECT_EQ(r.line.maze.carve, CarveStyle::kPrim);
  ASSERT_EQ(r.line.files.size(), 4u);
  EXPECT_EQ(r.line.files[0].kind, FileOption::kOutput);
  EXPECT_EQ(r.line.files[0].count, 2);
  EXPECT_EQ(r.line.files[1].kind, FileOption::kViewer);
  EXPECT_EQ(r.line.files[2].kind, FileOption::kPointFile);
  EXPECT_STREQ(r.line.files[2].names[0], "pts.txt");
  EXPECT_EQ(r.line.files[3].kind, FileOption::kOutput);
  EXPECT_STREQ(r.line.files[3].names[0], "c.svg");
  EXPECT_EQ(r.line.sources.size(), 2u);
  const std::vector<std::string> recipe{"-i", "pts.txt", "-u", "3", "4", "--carve", "prim"};
  EXPECT_EQ(r.line.shape, recipe);
  EXPECT_EQ(ReadIn("-o a.ps --help -q", dir).reading, Reading::kHelp);
  EXPECT_EQ(ReadIn("-o a.ps b.ps --version", dir).reading, Reading::kVersion);
  EXPECT_EQ(ReadIn("-x inf --help", dir).reading, Reading::kRefused);
  EXPECT_EQ(NamesIn(dir), std::set<std::string>{});
}

}  // namespace
