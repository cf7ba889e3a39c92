#include "app/book.h"

#include <sched.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/maze_run.h"
#include "app/output_file.h"
#include "core/messages.h"
#include "output/pdf.h"
#include "output/postscript.h"
#include "output/postscript_book.h"

namespace {

// Mazes a thread may make ahead of the writer: while the maze next in line
// is late (slow, or its thread waits for a busy machine), the other threads
// go on with up to this many each. Only their pages are held, which take a
// small part of the memory of the meshes, freed before; with fewer, the
// threads of a loaded machine spend most of their time waiting.
constexpr int kMazesPerThread = 8;

// One output of the book: a file of pages, or numbered files.
struct Output {
  const OutputFile* file;
  const std::vector<OutputFile>* numbered;  // empty for a file of pages
  Format format;
  bool with_solution;
};

// What a maze leaves for the writer: its messages and, when it was made,
// its pages, one per output.
struct MadeMaze {
  bool done = false;  // the maze's slot is filled
  bool made = false;  // the pages exist
  int status = 0;
  std::string messages;
  MazeStats stats;
  PageLayout layout{};
  std::string recipe;
  std::string bytes[2];  // PostScript: the page's part; SVG, PNG: the whole file
  PdfPage pdf[2];
};

struct Book {
  const RunConfig* config;
  uint32_t seed;
  int count;
  std::vector<Output> outputs;
  int window;  // mazes started but not yet written, at most
  std::mutex mutex;
  std::condition_variable filled, freed;
  int next = 0;     // the next maze to start
  int written = 0;  // mazes handed to the writer
  bool stop = false;
  std::vector<MadeMaze> slots;  // maze k in slots[k % window]
};

const char* NameOf(const OutputFile& file) {
  return file.name != nullptr ? file.name : "standard output";
}

// Renders the pages of a made maze into memory. Returns 0, or 1 after a
// message.
int Render(const Book& book, int k, const Pages& pages, MadeMaze* out) {
  for (size_t o = 0; o < book.outputs.size(); ++o) {
    const Output& output = book.outputs[o];
    std::string problem = PageProblem(pages.layout, output.format, pages.dpi);
    if (!problem.empty()) {
      const OutputFile& file = output.numbered->empty() ? *output.file : (*output.numbered)[k];
      std::fprintf(MessageStream(), "Can not write %s: %s\n", NameOf(file), problem.c_str());
      return 1;
    }
    Sink memory;
    int failed = 0;
    if (output.format == Format::kPdf)
      failed = MakePdfPage(pages.drawing, pages.layout, output.with_solution, &out->pdf[o]);
    else if (output.format == Format::kPostScript)
      failed = WritePostScriptPage(pages.drawing, pages.layout, output.with_solution, &memory);
    else
      failed = WriteFormat(output.format, pages, output.with_solution, &memory);
    if (failed != 0) {
      std::fputs("Out of memory\n", MessageStream());
      return 1;
    }
    out->bytes[o] = std::move(memory.buffer);
  }
  out->layout = pages.layout;
  out->recipe = pages.recipe;
  return 0;
}

// Makes maze k (from 0) in a run of its own, its messages gathered apart.
void Make(const Book& book, int k, MadeMaze* out) {
  const RunConfig& config = *book.config;
  uint32_t seed = book.seed + static_cast<uint32_t>(k);  // modulo 2^32, as -d reads seeds
  MessageCapture capture;
  StartCapture(&capture);
  MazeRun run;
  try {
    if (MakeMaze(config, seed, nullptr, &run, &out->status) == 0) {
      out->stats = run.stats;
      Pages pages;
      std::string caption = config.label ? Caption(k + 1, seed) : "";
      if (MakePages(config, run, seed, caption, &pages) == 0) {
        FreeMaze(&run);  // the drawing is all the pages need
        out->made = Render(book, k, pages, out) == 0;
      }
      if (!out->made) out->status = 1;
    }
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory\n", MessageStream());
    out->made = false;
    out->status = 1;
  }
  FreeMaze(&run);
  out->messages = FinishCapture(&capture);
}

void Work(Book* book) {
  for (;;) {
    int k;
    {
      std::unique_lock<std::mutex> lock(book->mutex);
      book->freed.wait(lock, [book] {
        return book->stop || book->next >= book->count || book->next < book->written + book->window;
      });
      if (book->stop || book->next >= book->count) return;
      k = book->next++;
    }
    MadeMaze made;
    Make(*book, k, &made);
    {
      std::lock_guard<std::mutex> lock(book->mutex);
      MadeMaze& slot = book->slots[k % book->window];
      slot = std::move(made);
      slot.done = true;
    }
    book->filled.notify_all();
  }
}

// Prints a maze's messages, each line headed by the maze's number and seed.
void Report(int number, uint32_t seed, const std::string& messages) {
  std::string head = "Maze " + std::to_string(number) + ", seed " + std::to_string(seed) + ": ";
  size_t at = 0;
  while (at < messages.size()) {
    size_t end = messages.find('\n', at);
    if (end == std::string::npos) end = messages.size();
    std::fprintf(stderr, "%s%.*s\n", head.c_str(), static_cast<int>(end - at),
                 messages.data() + at);
    at = end + 1;
  }
}

// A file of pages being written: started with its first page, so that a
// book in which no maze succeeds leaves its file as it was.
struct PageFile {
  PageWriter writer;
  Sink sink;
  bool started = false;
  PostScriptBook postscript;
  PdfBook pdf;
};

std::string BookTitle(bool with_solution) {
  return with_solution ? "Maze book with solutions" : "Maze book";
}

int AddPage(const Output& output, int k, const MadeMaze& m, size_t o, PageFile* f) {
  if (!f->started) {
    if (StartPage(*output.file, &f->writer) != 0) return 1;
    f->started = true;
    f->sink.file = f->writer.stream;
    if (output.format == Format::kPdf)
      StartPdfBook(&f->pdf, &f->sink);
    else
      StartPostScriptBook(&f->postscript, &f->sink, m.layout.sized,
                          BookTitle(output.with_solution));
  }
  std::string title = "Maze " + std::to_string(k + 1) + ": " + m.recipe;
  if (output.format == Format::kPdf)
    AddPdfPage(&f->pdf, m.pdf[o], title);
  else
    AddPostScriptPage(&f->postscript, k + 1, title, m.layout, m.bytes[o]);
  return f->sink.failed ? 1 : 0;
}

int WriteNumbered(const Output& output, int k, const std::string& bytes) {
  PageWriter page;
  if (StartPage((*output.numbered)[k], &page) != 0) return 1;
  Sink sink;
  sink.file = page.stream;
  sink.buffer = bytes;
  return FinishPage(&page, SinkFinish(&sink) != 0);
}

// Writes maze k's pages. Returns 0, or 1 when a write failed (reported when
// its file is finished).
int WriteMaze(const Book& book, int k, const MadeMaze& m, std::vector<PageFile>* files) {
  for (size_t o = 0; o < book.outputs.size(); ++o) {
    const Output& output = book.outputs[o];
    int failed = output.numbered->empty() ? AddPage(output, k, m, o, &(*files)[o])
                                          : WriteNumbered(output, k, m.bytes[o]);
    if (failed != 0) return 1;
  }
  return 0;
}

int FinishFiles(const Book& book, std::vector<PageFile>* files, bool failed) {
  int status = 0;
  for (size_t o = 0; o < files->size(); ++o) {
    PageFile& f = (*files)[o];
    if (!f.started) continue;
    const Output& output = book.outputs[o];
    std::string recipe = Recipe(*book.config, book.seed, book.count);
    int bad = failed;
    if (!failed) {
      bad = output.format == Format::kPdf
                ? FinishPdfBook(&f.pdf, BookTitle(output.with_solution), recipe)
                : FinishPostScriptBook(&f.postscript);
    }
    if (FinishPage(&f.writer, bad != 0) != 0 || bad != 0) status = 1;
  }
  return status;
}

int Cores() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return 1;  // the WebAssembly build has one thread
#else
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
#endif
}

}  // namespace

int RunBook(const RunConfig& config, uint32_t seed, Progress* progress) {
  Book book;
  book.config = &config;
  book.seed = seed;
  book.count = config.count;
  // A single output carries the solution; with a solution file, the output
  // gets the mazes alone.
  book.outputs.push_back({&config.output, &config.numbered_output,
                          FormatOfOutput(config, config.output.name), !config.has_solution});
  if (config.has_solution)
    book.outputs.push_back({&config.solution, &config.numbered_solution,
                            FormatOfOutput(config, config.solution.name), true});
  int jobs = config.jobs > 0 ? config.jobs : Cores();
  if (jobs > config.count) jobs = config.count;
  book.window = kMazesPerThread * jobs + 1;
  book.slots.resize(book.window);

  // One thread makes the mazes itself, in turn with writing them.
  std::vector<std::thread> threads;
  for (int t = 0; t < jobs && jobs > 1; ++t) {
    try {
      threads.emplace_back(Work, &book);
    } catch (const std::system_error&) {
      break;  // fewer threads: the book is the same
    }
  }

  CatchInterrupts();
  SetProgressStage(progress, "making", "mazes", config.count);
  std::vector<PageFile> files(book.outputs.size());
  int status = 0;
  bool failed = false;
  for (int k = 0; k < book.count && !failed; ++k) {
    MadeMaze m;
    if (threads.empty()) {
      Make(book, k, &m);
    } else {
      std::unique_lock<std::mutex> lock(book.mutex);
      MadeMaze& slot = book.slots[k % book.window];
      book.filled.wait(lock, [&slot] { return slot.done; });
      m = std::move(slot);
      slot = MadeMaze{};
      ++book.written;
    }
    book.freed.notify_all();
    Report(k + 1, seed + static_cast<uint32_t>(k), m.messages);
    if (m.status != 0) status = 1;
    if (m.made && config.stats != StatsForm::kNone)
      std::fputs(StatsLine(config.stats, k + 1, seed + static_cast<uint32_t>(k), m.stats).c_str(),
                 stderr);
    if (m.made && WriteMaze(book, k, m, &files) != 0) failed = true;
    SetProgress(progress, k + 1);
  }
  {
    std::lock_guard<std::mutex> lock(book.mutex);
    book.stop = true;
  }
  book.freed.notify_all();
  for (std::thread& t : threads) t.join();
  if (FinishFiles(book, &files, failed) != 0 || failed) status = 1;
  return status;
}
