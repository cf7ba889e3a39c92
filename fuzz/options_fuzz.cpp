// Fuzzes the command line reader (AcceptCommandLine, with its output plan)
// and the point sources it records on arbitrary argument vectors (the
// input's lines are the arguments after the program name), in a scratch
// folder so that -o creates its files there. Each run releases what it
// made, so leaks and stale descriptors show up.
//
// Inputs that name a path outside the folder (any '/') or ask a source for
// more than kMaxCount points per side (kMaxCount squared for a fill
// reckoned from cells) are skipped: they would only measure
// the disk or the allocator.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/output_file.h"
#include "app/run.h"
#include "core/point_list.h"
#include "fuzz/fuzz_support.h"
#include "points/point_sources.h"

namespace {

constexpr int kMaxArgs = 40;
constexpr int kMaxCount = 64;

// A point file that -i can name.
const char kPoints[] = "10 20 300 40\n1e999 5\n150 400 x=200, y=250; 1e2,-5 7";

[[noreturn]] void Fail(const char* what) { FuzzFail("options_fuzz", what); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KeepReportStream();
  if (chdir(ScratchDir()) != 0) Fail("chdir to the scratch folder");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words{"trimaze"};
  std::string word;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == '\n') {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (words.size() > kMaxArgs) return 0;
  for (const std::string& w : words) {
    // Arguments are C strings: a NUL ends one, as it would in a real argv.
    std::string arg = w.c_str();
    if (arg.find('/') != std::string::npos || ToCount(arg.c_str()) > kMaxCount) return 0;
  }

  EmptyScratchDir();
  WriteBytes("p", reinterpret_cast<const uint8_t*>(kPoints), sizeof kPoints - 1);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);

  CommandLine config;
  OutputPlan plan;
  ParseResult result =
      AcceptCommandLine(static_cast<int>(words.size()), argv.data(), &config, &plan);
  Point* points = nullptr;
  // A fill reckoned from --cells or --cell-size is held to the same bound
  // (a side's count squared).
  for (const PointSource& s : config.sources)
    if (s.count > kMaxCount * kMaxCount) result = kParseFailed;
  if (result == kParseRun) {
    Bounds bounds = config.bounds;
    Random random;
    RunPointSources(config.sources, &random, &points, &bounds);
    // Sides may still overflow to infinity when a huge finite rectangle is
    // widened by a blob grid, but never become undefined.
    const Bounds& b = bounds;
    if (std::isnan(b.minx) || std::isnan(b.miny) || std::isnan(b.maxx) || std::isnan(b.maxy))
      Fail("rectangle side is not a number");
    if (plan.has_solution && plan.output.fd >= 0 && plan.output.fd == plan.solution.fd)
      Fail("one descriptor for maze and solution");
  }
  CloseOutputs(&plan);
  FreePoints(&points);
  return 0;
}
