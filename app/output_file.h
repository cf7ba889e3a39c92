// Output files that are never destroyed and never half-written.
//
// Creating an output (OpenOutputFile) makes a missing file but leaves an
// existing one as it is. A regular file gets its page through a temporary
// file in the same folder, renamed over it once the whole page is written,
// so an interrupted or failed write, or a run that writes no page, leaves
// the old content; two runs writing one file leave one whole page. A
// symbolic link is followed and its target replaced, keeping the target's
// permissions. Anything else (a FIFO, a device, an inherited descriptor
// named as /dev/stdout or /dev/fd/N) is written directly.
#pragma once

#include <cstdio>
#include <string>
#include <vector>


// One -o file, or standard output.
struct OutputFile {
  const char* name = nullptr;  // as given on the command line; none for standard output
  int fd = -1;                 // written directly when >= 0 (pipes, devices, standard output)
  bool replace = false;        // a regular file: the page goes to a temporary file renamed over it
  bool created = false;        // the file did not exist before this run made it
};

// Creates or checks the output file name, opened for writing only (a FIFO
// waits for its reader here, as for any writer). A regular file's folder
// must take the temporary file its page will go through; folder_known (may
// be none) holds a folder known to, skipping the test for its files, and
// gets the folder of a file that passed it. Returns 0, or 1 after printing
// "Can not create %s" (with ": its folder takes no new file" for the
// folder) on standard output, having removed a file it made.
int OpenOutputFile(const char* name, OutputFile* out, std::string* folder_known = nullptr);

// Whether OpenOutputFile would accept name as far as opening it goes,
// leaving nothing behind: a file it makes is removed again. Returns 0, or 1
// after printing "Can not create %s" on standard output.
int ProbeOutputFile(const char* name);

// Closes out and removes its file when this run made it.
void RemoveCreatedOutput(OutputFile* out);

// Closes what OpenOutputFile holds open and forgets it.
void CloseOutputFile(OutputFile* out);

// Closes every file of *files and empties it.
void CloseOutputFiles(std::vector<OutputFile>* files);

// A page being written.
struct PageWriter {
  std::FILE* stream = nullptr;  // where the page goes
  const char* name = nullptr;   // the output's name; none for standard output
  int temporary = -1;           // the slot of the temporary file in use, -1 for none
  std::string target;           // the file the temporary file replaces
};

// Starts a page for out. Returns 0, or 1 after printing "Error writing %s"
// on standard error.
int StartPage(const OutputFile& out, PageWriter* page);

// Finishes the page: flushes it and, for a replaced file, renames the
// temporary file over the target. When failed (the page was not completed)
// or any of that fails, the temporary file is removed and the target keeps
// its content. Returns 0, or 1 after printing "Error writing %s".
int FinishPage(PageWriter* page, bool failed);

// Ends a run's use of standard output, on every path (a stopped command
// line, the batch run, the viewer), once the output plan's files are closed:
// closes it, and nothing may use it afterwards. Returns 0, or 1 when
// standard output could not take what it was given (printing "Error writing
// standard output" unless a page's own failure said so already).
int CloseStandardOutput();

// From now on, every signal that would end the process (SIGINT, SIGTERM,
// SIGPIPE, SIGXFSZ, SIGALRM, ...) removes the temporary files first and then
// ends it as it otherwise would. Ignored signals stay ignored, and signals
// that have a handler keep it. Call before any output is created.
void CatchInterrupts();
