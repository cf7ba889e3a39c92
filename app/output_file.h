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

struct Placeholder;

// One -o file, or standard output.
struct OutputFile {
  const char* name = nullptr;  // as given on the command line; none for standard output
  int fd = -1;                 // written directly when >= 0 (pipes, devices, standard output)
  bool replace = false;        // a regular file: the page goes to a temporary file renamed over it
  bool created = false;        // the file did not exist before this run made it
  // For a regular file this run made: the empty file as it was made, known
  // by its folder, name and identity there, until a page replaces it or the
  // file is kept or removed (see RemoveUnwrittenOutput).
  Placeholder* placeholder = nullptr;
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

// Closes out and removes its file when this run made it and it is still
// the empty placeholder it made: the name in the folder the file was made
// in (wherever that folder has gone) leads to that same regular file, by
// device and inode, and it is empty. A page renamed over it, a file put in
// its place, or one that existed before the run are never removed.
void RemoveUnwrittenOutput(OutputFile* out);

// Closes what OpenOutputFile holds open and forgets it; a file this run
// made stays as it is.
void CloseOutputFile(OutputFile* out);

// Closes every file of *files and empties it.
void CloseOutputFiles(std::vector<OutputFile>* files);

// A page being written.
struct PageWriter {
  std::FILE* stream = nullptr;  // where the page goes
  const char* name = nullptr;   // the output's name; none for standard output
  int temporary = -1;           // the slot of the temporary file in use, -1 for none
  // For a replaced file: a descriptor of the folder of the file replaced,
  // opened once, in which the temporary file is made, renamed or removed
  // wherever the folder goes meanwhile; and the replaced file's name there.
  int folder = -1;
  std::string target;
};

// Starts a page for out. Returns 0, or 1 after printing "Error writing %s"
// on standard error.
int StartPage(const OutputFile& out, PageWriter* page);

// Ends the writing of the page: flushes and closes its stream. A replaced
// file's temporary file then waits for CommitPages. When failed (the page
// was not completed) or the stream fails, the temporary file is removed and
// the target keeps its content. Returns 0, or 1 after printing "Error
// writing %s".
int ClosePage(PageWriter* page, bool failed);

// Renames the temporary files of the closed pages over their targets, in
// order. Two or more are renamed under an advisory lock on their folders,
// so that runs writing the same files (a maze and its answer) at once leave
// each pair whole from one run. A page whose rename fails loses its
// temporary file and keeps its target's content; the others are renamed.
// Returns 0, or 1 after printing "Error writing %s" for each that failed.
int CommitPages(PageWriter* const* pages, size_t n);

// ClosePage, then CommitPages of the page alone.
int FinishPage(PageWriter* page, bool failed);

// A temporary file without a name, read and written, for what a run holds
// aside until its output is finished (the answers after the mazes): in the
// folder of page's target when page replaces a file (where the page's own
// temporary file is), else in $TMPDIR, or /tmp when that is not set.
// Returns the stream, or none when no such file can be made.
std::FILE* OpenHoldingFile(const PageWriter& page);

// Ends a run's use of standard output, on every path (a stopped command
// line, the batch run, the viewer), once the output plan's files are closed:
// closes it, and nothing may use it afterwards. Returns 0, or 1 when
// standard output could not take what it was given (printing "Error writing
// standard output" unless a page's own failure said so already).
int CloseStandardOutput();

// From now on, every signal that would end the process (SIGINT, SIGTERM,
// SIGPIPE, SIGXFSZ, SIGALRM, ...) removes the temporary files first, and
// the outputs this run made that are still its empty placeholders (as
// RemoveUnwrittenOutput), and then ends it as it otherwise would. Ignored signals stay ignored, and
// signals that have a handler keep it. Call before any output is created.
void CatchInterrupts();
