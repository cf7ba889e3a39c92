#include "app/output_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/output_file.h"

namespace {

// The names one -o value stands for: its numbered files in a book of a
// numbered format, else the name itself.
std::vector<std::string> FilesOf(const RunConfig& config, const char* name) {
  if (config.count < 2 || !NumberedFormat(FormatOfOutput(config, name))) return {name};
  std::vector<std::string> names;
  for (int m = 1; m <= config.count; ++m) names.push_back(NumberedName(name, m, config.count));
  return names;
}

// A file as a path names it: its device and inode when it exists, else its
// folder resolved and its name, which is what a file made there would be.
struct FileKey {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;
};

FileKey KeyOf(const std::string& name) {
  FileKey key;
  struct stat st;
  if (stat(name.c_str(), &st) == 0) {
    key.exists = true;
    key.dev = st.st_dev;
    key.ino = st.st_ino;
    return key;
  }
  size_t slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return key;
  key.path = std::string(resolved) + "/" + name.substr(slash == std::string::npos ? 0 : slash + 1);
  return key;
}

bool SameFile(const FileKey& a, const FileKey& b) {
  if (a.exists || b.exists) return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino;
  return !a.path.empty() && a.path == b.path;
}

// Refuses, with one line on standard output, an output file that is the
// same file as a point file (through a symbolic or hard link as well, or
// by two paths to a file that does not exist yet, which the output would
// make): writing it would destroy the points, or give the empty file, before
// they are read. Devices such as /dev/null are both read and written
// harmlessly.
int SameFileAsPointFile(const RunConfig& config, const std::vector<PlanOption>& options) {
  for (const PlanOption& in : options) {
    if (in.kind != PlanOption::kPointFile) continue;
    struct stat si;
    if (stat(in.names[0], &si) == 0 && (S_ISCHR(si.st_mode) || S_ISBLK(si.st_mode))) continue;
    FileKey point_file = KeyOf(in.names[0]);
    for (const PlanOption& out : options) {
      if (out.kind != PlanOption::kOutput) continue;
      for (int k = 0; k < out.count; ++k) {
        for (const std::string& name : FilesOf(config, out.names[k])) {
          if (!SameFile(KeyOf(name), point_file)) continue;
          std::printf("Can not create %s: it is the point file %s\n", name.c_str(), in.names[0]);
          return 1;
        }
      }
    }
  }
  return 0;
}

// A book goes to files: refused with one line for the viewer, and for SVG
// or PNG pages on standard output, which has room for one file. Each maze
// reads the point files anew, which a pipe cannot give.
int BookProblem(const RunConfig& config, const std::vector<PlanOption>& options) {
  if (config.count < 2) return 0;
  bool named = false;
  for (const PlanOption& option : options) {
    if (option.kind == PlanOption::kViewer) {
      std::printf("Option --count above 1 makes pages, which -g does not\n");
      return 1;
    }
    struct stat st;
    if (option.kind == PlanOption::kPointFile && stat(option.names[0], &st) == 0 &&
        (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
      std::printf(
          "Option --count above 1 reads the point file %s once per maze; a pipe gives "
          "its points once\n",
          option.names[0]);
      return 1;
    }
    if (option.kind == PlanOption::kOutput) {
      named = true;
      // Numbered files go beside a regular file; a device, a FIFO or an
      // inherited descriptor takes one page.
      for (int k = 0; k < option.count; ++k) {
        const char* name = option.names[k];
        if (!NumberedFormat(FormatOfOutput(config, name))) continue;
        if (!IsInheritedDescriptor(name) && (stat(name, &st) != 0 || S_ISREG(st.st_mode)))
          continue;
        std::printf(
            "Option --count above 1 puts SVG and PNG pages in numbered files beside %s, which is "
            "not a regular file\n",
            name);
        return 1;
      }
    }
  }
  if (!named && NumberedFormat(FormatOfOutput(config, nullptr))) {
    std::printf("Option --count above 1 needs -o with file names for SVG and PNG pages\n");
    return 1;
  }
  return 0;
}

// The output and the answer file the -o options leave, as the handlers will
// set them: the last -o names the output, the last with two names the
// answer file (none when no -o names one). Both none with -g, which writes
// no page.
struct NamedOutputs {
  const char* output = nullptr;
  const char* solution = nullptr;
  bool pages = true;
};

NamedOutputs OutputsNamed(const std::vector<PlanOption>& options) {
  NamedOutputs named;
  for (const PlanOption& option : options) {
    if (option.kind == PlanOption::kViewer) named = NamedOutputs{nullptr, nullptr, false};
    if (option.kind != PlanOption::kOutput) continue;
    named.output = option.names[0];
    if (option.count == 2) named.solution = option.names[1];
  }
  return named;
}

// A file as the file system knows it: its device and inode when it exists,
// else its folder's and its last name (following links that lead nowhere
// yet), so that two names of a file still to be made compare equal too.
struct FileIdentity {
  bool known = false;  // a regular file, or a name in an existing folder
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string leaf;  // for a file still to be made
};

FileIdentity IdentityOf(std::string name) {
  FileIdentity id;
  // Names of inherited descriptors are written through the descriptor, in
  // turn, whatever file is behind it.
  if (name == "/dev/stdout" || name == "/dev/stderr" || name.rfind("/dev/fd/", 0) == 0 ||
      name.rfind("/proc/self/fd/", 0) == 0)
    return id;
  for (int links = 0; links < 40; ++links) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) return id;
      id.known = id.exists = true;
      id.dev = st.st_dev;
      id.ino = st.st_ino;
      return id;
    }
    size_t slash = name.rfind('/');
    std::string folder = slash == std::string::npos ? "./" : name.substr(0, slash + 1);
    char target[4096];
    ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
    if (length > 0) {  // a link to a file still to be made
      target[length] = '\0';
      name = target[0] == '/' ? std::string(target) : folder + target;
      continue;
    }
    if (stat(folder.c_str(), &st) != 0) return id;
    id.known = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    return id;
  }
  return id;
}

bool SameFile(const std::string& a, const std::string& b) {
  FileIdentity x = IdentityOf(a), y = IdentityOf(b);
  return x.known && y.known && x.exists == y.exists && x.dev == y.dev && x.ino == y.ino &&
         x.leaf == y.leaf;
}

// Refuses, with one line on standard output, an answer file that is the
// output file itself (by another name or a link as well): the answer would
// replace the maze. Devices and inherited descriptors take both in turn.
int SameOutputTwice(const RunConfig& config, const std::vector<PlanOption>& options) {
  NamedOutputs named = OutputsNamed(options);
  if (!named.pages || named.output == nullptr || named.solution == nullptr) return 0;
  // A book's SVG and PNG pages go to numbered files, pair by pair.
  bool numbered_output = config.count > 1 && NumberedFormat(FormatOfOutput(config, named.output));
  bool numbered_solution =
      config.count > 1 && NumberedFormat(FormatOfOutput(config, named.solution));
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int k = 1; k <= config.count; ++k) {
    pairs.push_back(
        {numbered_output ? NumberedName(named.output, k, config.count) : named.output,
         numbered_solution ? NumberedName(named.solution, k, config.count) : named.solution});
    if (!numbered_output && !numbered_solution) break;
  }
  for (const auto& pair : pairs) {
    if (!SameFile(pair.first, pair.second)) continue;
    std::printf(
        "The maze and its answer can not both go to %s; --answers=after puts both in one "
        "file\n",
        pair.second.c_str());
    return 1;
  }
  return 0;
}

// --answers=after and none write one file; after only where a file holds
// several pages.
int AnswersProblem(const RunConfig& config, const std::vector<PlanOption>& options) {
  if (config.answers == Answers::kSeparate) return 0;
  NamedOutputs named = OutputsNamed(options);
  if (!named.pages) return 0;
  const char* option = config.answers == Answers::kAfter ? "after" : "none";
  if (named.solution != nullptr) {
    std::printf("Option --answers=%s writes one file: -o takes one name with it\n", option);
    return 1;
  }
  Format format = FormatOfOutput(config, named.output);
  if (config.answers == Answers::kAfter && NumberedFormat(format)) {
    std::printf("Option --answers=after needs PostScript or PDF, which hold several pages\n");
    return 1;
  }
  return 0;
}

// A page in a format this build has no writer for is refused before the
// maze is made, rather than after it with an empty file left behind.
int MissingWriter(const RunConfig& config, const std::vector<PlanOption>& options) {
  NamedOutputs named = OutputsNamed(options);
  if (!named.pages) return 0;
  // The output may be standard output (none); the answer file is none when
  // there is none.
  for (int k = 0; k < (named.solution != nullptr ? 2 : 1); ++k) {
    std::string missing =
        FormatMissing(FormatOfOutput(config, k == 0 ? named.output : named.solution));
    if (missing.empty()) continue;
    std::printf("%s\n", missing.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

Format FormatOfOutput(const RunConfig& config, const char* name) {
  return config.format_given ? config.format : FormatOfName(name);
}

bool NumberedFormat(Format format) { return !FormatRow(format).book; }

std::string NumberedName(const std::string& name, int number, int count) {
  int width = static_cast<int>(std::to_string(count).size());
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  size_t base = name.rfind('/');
  base = base == std::string::npos ? 0 : base + 1;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= base) return name + "-" + digits;
  return name.substr(0, dot) + "-" + digits + name.substr(dot);
}

int OutputPlanProblem(const RunConfig& config, const std::vector<PlanOption>& options) {
  if (BookProblem(config, options) != 0) return 1;
  if (SameFileAsPointFile(config, options) != 0) return 1;
  if (AnswersProblem(config, options) != 0 || SameOutputTwice(config, options) != 0) return 1;
  return MissingWriter(config, options);
}

int ProbeOutputs(const RunConfig& config, size_t* probed) {
  for (; *probed < config.named_outputs.size(); ++*probed)
    for (const std::string& name : FilesOf(config, config.named_outputs[*probed]))
      if (ProbeOutputFile(name.c_str()) != 0) return 1;
  return 0;
}

int CreateOutputs(RunConfig* config) {
  std::vector<OutputFile> files;
  std::vector<int> owner;  // the place in named_outputs each file is for
  std::string folder;      // the last folder found to take new files
  for (size_t i = 0; i < config->named_outputs.size(); ++i) {
    const char* name = config->named_outputs[i];
    bool numbered = config->count > 1 && NumberedFormat(FormatOfOutput(*config, name));
    for (const std::string& file : FilesOf(*config, name)) {
      if (numbered) config->numbered_names.push_back(file);
      files.emplace_back();
      owner.push_back(static_cast<int>(i));
      const char* path = numbered ? config->numbered_names.back().c_str() : name;
      if (OpenOutputFile(path, &files.back(), &folder) == 0) continue;
      files.pop_back();
      for (OutputFile& made : files) RemoveCreatedOutput(&made);
      return 1;
    }
  }
  for (size_t f = 0; f < files.size(); ++f) {
    int i = owner[f];
    if (i != config->output_at && i != config->solution_at) {
      CloseOutputFile(&files[f]);
      continue;
    }
    OutputFile& out = i == config->output_at ? config->output : config->solution;
    std::vector<OutputFile>& numbered =
        i == config->output_at ? config->numbered_output : config->numbered_solution;
    if (files[f].name == config->named_outputs[i]) {
      out = files[f];
    } else {
      out.name = config->named_outputs[i];
      numbered.push_back(files[f]);
    }
  }
  return 0;
}
