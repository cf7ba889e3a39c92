#include "app/run.h"

#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>

#include "app/book.h"
#include "app/json_messages.h"
#include "app/maze_run.h"
#include "app/options.h"
#include "app/output_file.h"
#include "app/output_plan.h"
#include "app/standard_streams.h"
#include "core/progress.h"
#include "core/sanitizer.h"
#include "viewer/viewer.h"

namespace {

// A one-maze run ends the process, which gives its memory back whole:
// freeing the mesh's records, the vertex lists and the points first would
// walk hundreds of megabytes at a million points (about 60 ms) for
// nothing. Builds with a leak checker free them as before, so that a leak
// of anything else still shows; books (many mazes in one process), the
// viewer, the web module and the tests free every maze.
constexpr bool kFreeBeforeExit = kLeakChecked;

// Shows the maze in the viewer's window.
int ShowMaze(const CommandLine& config, uint32_t seed, int argc, char** argv, Progress* progress) {
  MazeRun maze;
  int status = 0;
  bool json = config.stats == StatsForm::kJson;  // the messages as JSON objects too
  int made;
  {
    JsonMessageScope messages(json, 1, seed, progress);
    made = MakeMaze(config, seed, progress, &maze, &status);
  }
  if (made == 0) {
    if (config.stats != StatsForm::kNone)
      std::fputs(StatsLine(config.stats, 1, seed, maze.stats).c_str(), stderr);
    StopProgress(progress);
    InitViewer(&argc, argv);
    ViewerCarving carving{true, maze.before_carving, maze.style};
    if (ViewMaze(&maze.tree, &maze.maze, maze.bounds, carving) != 0) status = 1;
  }
  FreeMaze(&maze);
  return status;
}

int Run(int argc, char** argv) {
  CatchInterrupts();
  CommandLine config;
  OutputPlan plan;
  ParseResult parsed = AcceptCommandLine(argc, argv, &config, &plan);
  if (parsed != kParseRun) {
    int status = parsed == kParseDone ? 0 : 1;
    // The answer to --help or --version is lost on a closed standard
    // output, which fails as a page would.
    if (parsed == kParseDone && ClosedAtStart(1)) {
      std::fputs("Error writing standard output\n", stderr);
      status = 1;
    }
    CloseOutputs(&plan);
    return CloseStandardOutput() != 0 ? 1 : status;
  }
  uint32_t seed = config.seeded ? config.seed : ClockSeed();

  // The status line only on a terminal, so that logs and captured output
  // stay as they are.
  Progress line;
  Progress* progress = nullptr;
  if (!config.quiet && isatty(2) && !ClosedAtStart(2)) {
    progress = &line;
    StartProgress(progress, 2);
  }
  // The viewer writes no page: the files of -o stay created and empty,
  // whatever ends it.
  if (config.viewer) CloseOutputs(&plan);
  // The pages, of one maze or many (a book: -g refuses one).
  int status = config.viewer ? ShowMaze(config, seed, argc, argv, progress)
                             : RunBook(config, plan, seed, progress, !kFreeBeforeExit);
  StopProgress(progress);
  // A file made for a page that did not come goes again.
  RemoveUnwrittenOutputs(&plan);
  // Standard output's last failure belongs to a book's file, or to the one
  // maze.
  bool book = !config.viewer && (config.count > 1 || config.answers == Answers::kAfter);
  JsonMessageScope messages(config.stats == StatsForm::kJson, book ? 0 : 1, seed, nullptr);
  if (CloseStandardOutput() != 0) status = 1;
  return status;
}

}  // namespace

ParseResult AcceptCommandLine(int argc, char** argv, CommandLine* line, OutputPlan* plan,
                              OptionProblem* refused) {
  OptionProblem problem;
  Reading read = ReadCommandLine(argc, argv, line, &problem);
  if (refused != nullptr) *refused = read == Reading::kRefused ? problem : OptionProblem{};
  if (read == Reading::kRefused && !problem.in_order) {
    std::fputs(problem.line.c_str(), stdout);
    return kParseFailed;
  }
  if (OutputPlanProblem(*line) != 0 || (read == Reading::kRefused && plan != nullptr &&
                                        ProbeOutputs(*line, problem.outputs_before) != 0)) {
    if (refused != nullptr) *refused = OptionProblem{};
    return kParseFailed;
  }
  if (read == Reading::kRefused) {
    if (problem.line.empty())
      PrintHelp(false);
    else
      std::fputs(problem.line.c_str(), stdout);
    return kParseFailed;
  }
  if (read == Reading::kHelp || read == Reading::kVersion) {
    if (read == Reading::kHelp)
      PrintHelp(true);
    else
      PrintVersion();
    return kParseDone;
  }
  if (plan != nullptr && CreateOutputs(*line, plan) != 0) return kParseFailed;
  return kParseRun;
}

int RunTrimaze(int argc, char** argv) {
  SecureStandardStreams();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory\n", stderr);
    return 1;
  }
}
