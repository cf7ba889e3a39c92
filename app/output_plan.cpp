#include "app/output_plan.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/file_identity.h"
#include "app/output_file.h"

namespace {

// The names one -o value stands for: its numbered files in a book of a
// numbered format, else the name itself.
std::vector<std::string> FilesOf(const CommandLine& config, const char* name) {
  if (config.count < 2 || !NumberedFormat(FormatOfOutput(config, name))) return {name};
  std::vector<std::string> names;
  for (int m = 1; m <= config.count; ++m) names.push_back(NumberedName(name, m, config.count));
  return names;
}

// Refuses, with one line on standard output, an output file that is the
// same file as a point file (through a symbolic or hard link as well, or
// by two paths to a file that does not exist yet, which the output would
// make): writing it would destroy the points, or give the empty file, before
// they are read. Devices such as /dev/null are both read and written
// harmlessly.
int SameFileAsPointFile(const CommandLine& line) {
  for (const FileOption& in : line.files) {
    if (in.kind != FileOption::kPointFile) continue;
    FileIdentity point_file = IdentityOf(in.names[0]);
    if (point_file.device) continue;
    for (const FileOption& out : line.files) {
      if (out.kind != FileOption::kOutput) continue;
      for (int k = 0; k < out.count; ++k) {
        for (const std::string& name : FilesOf(line, out.names[k])) {
          if (!SameFile(IdentityOf(name), point_file)) continue;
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
int BookProblem(const CommandLine& config, const std::vector<FileOption>& options) {
  if (config.count < 2) return 0;
  bool named = false;
  for (const FileOption& option : options) {
    if (option.kind == FileOption::kViewer) {
      std::printf("Option --count above 1 makes pages, which -g does not\n");
      return 1;
    }
    struct stat st;
    if (option.kind == FileOption::kPointFile && stat(option.names[0], &st) == 0 &&
        (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
      std::printf(
          "Option --count above 1 reads the point file %s once per maze; a pipe gives "
          "its points once\n",
          option.names[0]);
      return 1;
    }
    if (option.kind == FileOption::kOutput) {
      named = true;
      // Numbered files go beside a regular file; a device, a FIFO or an
      // inherited descriptor takes one page.
      for (int k = 0; k < option.count; ++k) {
        const char* name = option.names[k];
        if (!NumberedFormat(FormatOfOutput(config, name))) continue;
        if (InheritedDescriptor(name) < 0 && (stat(name, &st) != 0 || S_ISREG(st.st_mode)))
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

// The output and the answer file the -o options leave: the last -o names
// the output, the last with two names the
// answer file (none when no -o names one). Both none with -g, which writes
// no page.
struct NamedOutputs {
  const char* output = nullptr;
  const char* solution = nullptr;
  bool pages = true;
};

NamedOutputs OutputsNamed(const std::vector<FileOption>& options) {
  NamedOutputs named;
  for (const FileOption& option : options) {
    if (option.kind == FileOption::kViewer) named = NamedOutputs{nullptr, nullptr, false};
    if (option.kind != FileOption::kOutput) continue;
    named.output = option.names[0];
    if (option.count == 2) named.solution = option.names[1];
  }
  return named;
}

// Refuses, with one line on standard output, an answer file that is the
// output file itself (by another name or a link as well): the answer would
// replace the maze. Devices and inherited descriptors take both in turn.
int SameOutputTwice(const CommandLine& config, const std::vector<FileOption>& options) {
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
    // Devices, FIFOs and inherited descriptors take both pages in turn.
    FileIdentity a = IdentityOf(pair.first), b = IdentityOf(pair.second);
    if (!SameFile(a, b) || a.inherited || b.inherited || (a.exists && !a.regular)) continue;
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
int AnswersProblem(const CommandLine& config, const std::vector<FileOption>& options) {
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
int MissingWriter(const CommandLine& config, const std::vector<FileOption>& options) {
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

Format FormatOfOutput(const CommandLine& config, const char* name) {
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

int OutputPlanProblem(const CommandLine& line) {
  if (BookProblem(line, line.files) != 0) return 1;
  if (SameFileAsPointFile(line) != 0) return 1;
  if (AnswersProblem(line, line.files) != 0 || SameOutputTwice(line, line.files) != 0) return 1;
  return MissingWriter(line, line.files);
}

int ProbeOutputs(const CommandLine& line, int outputs) {
  for (const FileOption& option : line.files) {
    if (option.kind != FileOption::kOutput) continue;
    if (outputs-- == 0) break;
    for (int k = 0; k < option.count; ++k)
      for (const std::string& name : FilesOf(line, option.names[k]))
        if (ProbeOutputFile(name.c_str()) != 0) return 1;
  }
  return 0;
}

int CreateOutputs(const CommandLine& line, OutputPlan* plan) {
  *plan = OutputPlan{};
  NamedOutputs named = OutputsNamed(line.files);
  plan->has_solution = named.solution != nullptr;
  std::vector<OutputFile> files;
  std::vector<const char*> owner;  // the name of the -o each file is for
  std::string folder;              // the last folder found to take new files
  for (const FileOption& option : line.files) {
    if (option.kind != FileOption::kOutput) continue;
    for (int k = 0; k < option.count; ++k) {
      const char* name = option.names[k];
      bool numbered = line.count > 1 && NumberedFormat(FormatOfOutput(line, name));
      for (const std::string& file : FilesOf(line, name)) {
        if (numbered) plan->numbered_names.push_back(file);
        files.emplace_back();
        owner.push_back(name);
        const char* path = numbered ? plan->numbered_names.back().c_str() : name;
        if (OpenOutputFile(path, &files.back(), &folder) == 0) continue;
        files.pop_back();
        for (OutputFile& made : files) RemoveCreatedOutput(&made);
        *plan = OutputPlan{};
        return 1;
      }
    }
  }
  // The names are the command line's own words: one pointer per -o value.
  for (size_t f = 0; f < files.size(); ++f) {
    const char* name = owner[f];
    if (name != named.output && name != named.solution) {
      CloseOutputFile(&files[f]);
      continue;
    }
    bool first = name == named.output;
    OutputFile& out = first ? plan->output : plan->solution;
    std::vector<OutputFile>& numbered = first ? plan->numbered_output : plan->numbered_solution;
    if (files[f].name == name) {
      out = files[f];
    } else {
      out.name = name;
      numbered.push_back(files[f]);
    }
  }
  return 0;
}

void CloseOutputs(OutputPlan* plan) {
  CloseOutputFile(&plan->output);
  CloseOutputFile(&plan->solution);
  CloseOutputFiles(&plan->numbered_output);
  CloseOutputFiles(&plan->numbered_solution);
}

void RemoveUnwrittenOutputs(OutputPlan* plan) {
  RemoveUnwrittenOutput(&plan->output);
  RemoveUnwrittenOutput(&plan->solution);
  for (OutputFile& f : plan->numbered_output) RemoveUnwrittenOutput(&f);
  for (OutputFile& f : plan->numbered_solution) RemoveUnwrittenOutput(&f);
  CloseOutputs(plan);
}
