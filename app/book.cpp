#include "app/book.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/json_messages.h"
#include "app/maze_run.h"
#include "app/output_file.h"
#include "app/output_plan.h"
#include "core/cores.h"
#include "core/messages.h"
#include "output/formats.h"

namespace {

// Mazes a thread may make ahead of the writer: while the maze next in line
// is late (slow, or its thread waits for a busy machine), the other threads
// go on with up to this many each. Only their pages are held, which take a
// small part of the memory of the meshes, freed before; with fewer, the
// threads of a loaded machine spend most of their time waiting.
constexpr int kMazesPerThread = 8;

// One output of the book: a file of pages, numbered files, or the file of
// a single maze's page.
struct Output {
  const OutputFile* file;
  const std::vector<OutputFile>* numbered;  // empty for a file of pages or a single page
  const PageFormat* format;
  bool with_solution;
  // The answers of the output before it, in the same file: held aside and
  // written after the last of that output's pages.
  bool after = false;
};

// What a maze leaves for the writer: its messages and, when it was made,
// its pages, one per output.
struct MadeMaze {
  bool done = false;  // the maze's slot is filled
  bool made = false;  // the pages exist
  int status = 0;
  std::string messages;
  std::vector<MessageMark> marks;  // which of the messages are failures
  MazeStats stats;
  std::string recipe;
  // One per output: the page of a file of pages, or the whole of a
  // numbered file.
  BookPage pages[2];
  // A single maze's drawing, which its outputs are written from.
  std::unique_ptr<Pages> drawing;
};

struct Book {
  const CommandLine* config;
  uint32_t seed;
  int count;
  // A single maze, the answers not after it: each output is a file of one
  // page, written straight from the drawing as the maze is made, and the
  // maze's messages go to standard error as they come.
  bool single;
  bool leave_maze;  // the single maze's mesh is left for the process's exit
  std::vector<Output> outputs;
  int window;  // mazes started but not yet written, at most
  std::mutex mutex;
  std::condition_variable filled, freed;
  int next = 0;     // the next maze to start
  int written = 0;  // mazes handed to the writer
  bool stop = false;
  // Mazes being made now, and how many may be at once: one per thread until
  // a maze fails for memory beside others (FinishMaze); the mazes waiting to
  // be made again then, which go before new ones.
  int making = 0;
  int most_at_once = 1;
  std::set<int> waiting_again;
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
    const PageFormat& format = *output.format;
    const OutputFile& file = output.numbered->empty() ? *output.file : (*output.numbered)[k];
    if (CheckPage(pages, format.format, NameOf(file)) != 0) return 1;
    if (book.single) continue;
    int failed;
    if (format.book) {
      failed = format.make_page(pages, output.with_solution, &out->pages[o]);
    } else {
      Sink memory;
      failed = format.write(pages, output.with_solution, &memory);
      out->pages[o].bytes = std::move(memory.buffer);
    }
    if (failed != 0) {
      std::fputs("Out of memory\n", MessageStream());
      return 1;
    }
  }
  out->recipe = pages.recipe;
  return 0;
}

// Makes maze k (from 0) in a run of its own, its messages gathered apart
// unless the maze is single. progress (may be none) follows the stages of a
// single maze.
void Make(const Book& book, int k, MadeMaze* out, Progress* progress) {
  const CommandLine& config = *book.config;
  uint32_t seed = book.seed + static_cast<uint32_t>(k);  // modulo 2^32, as -d reads seeds
  MessageCapture capture;
  if (!book.single) StartCapture(&capture);
  // With --stats=json a single maze's messages go out as JSON objects as it
  // is made; a book's are made of what was gathered (RunBook).
  bool json = book.single && config.stats == StatsForm::kJson;
  // A maze left for the exit is held where a memory checker still finds
  // what it holds.
  static MazeRun left_for_exit;
  MazeRun own;
  MazeRun& run = book.leave_maze ? left_for_exit : own;
  try {
    int made;
    {
      JsonMessageScope messages(json, 1, seed, progress);
      made = MakeMaze(config, seed, progress, &run, &out->status);
    }
    if (made == 0) {
      out->stats = run.stats;
      // A single maze's figures come as soon as it is made, whatever
      // becomes of its pages; a book's with the pages of each maze.
      if (book.single && config.stats != StatsForm::kNone)
        std::fputs(StatsLine(config.stats, 1, seed, run.stats).c_str(), stderr);
      JsonMessageScope messages(json, 1, seed, progress);
      auto pages = std::make_unique<Pages>();
      if (DrawMaze(config, run, seed, k + 1, pages.get()) == 0) {
        if (!book.leave_maze) FreeMaze(&run);  // the drawing is all the pages need
        out->made = Render(book, k, *pages, out) == 0;
        if (book.single) out->drawing = std::move(pages);
      }
      if (!out->made) out->status = 1;
    }
  } catch (const std::bad_alloc&) {
    JsonMessageScope messages(json, 1, seed, progress);
    std::fputs("Out of memory\n", MessageStream());
    out->made = false;
    out->status = 1;
  }
  FreeMaze(&own);
  if (!book.single) out->messages = FinishCapture(&capture, &out->marks);
}

// Whether the maze failed for want of memory, made or not: the stages say
// so in one of two lines, "Not enough memory" where a need was refused
// before the work and "Out of memory" where an allocation failed. Carving
// reports its other failures in a line of their own before "Error creating
// maze": that line alone, the stage's only message, is its work arrays that
// could not be had.
bool FailedForMemory(const MadeMaze& m) {
  if (m.made && m.status == 0) return false;
  size_t at = 0;
  while (at < m.messages.size()) {
    size_t end = m.messages.find('\n', at);
    if (end == std::string::npos) end = m.messages.size();
    std::string line = m.messages.substr(at, end - at);
    if (line == "Not enough memory" || line == "Out of memory") return true;
    at = end + 1;
  }
  size_t stage = m.marks.empty() ? 0 : m.marks.back().end;
  return !m.made && m.messages.compare(stage, std::string::npos, "Error creating maze\n") == 0;
}

// Gives back to the system the memory the threads' allocators keep free,
// so that the memory checks before each stage count what is in use.
void ReleaseFreeMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// Ends the making of maze k, which the caller started (counted in
// book->making, with the lock held): alone when no other maze could be made
// beside it. A maze that failed for memory beside others is made again as a
// book on one thread would make it: from then on the book makes one maze at
// a time; the maze waits until no other is in the making, the lowest such
// maze first, and the mazes after it made meanwhile are dropped (their
// pages held memory a book on one thread would not have held) and made
// again after it. A maze that fails alone keeps its failure. Then the maze
// goes to its slot for the writer, unless the writer stopped or an earlier
// maze dropped it.
void FinishMaze(Book* book, int k, bool alone, MadeMaze* made) {
  std::unique_lock<std::mutex> lock(book->mutex);
  while (!alone && !book->stop && FailedForMemory(*made)) {
    book->most_at_once = 1;
    --book->making;
    book->waiting_again.insert(k);
    book->freed.notify_all();
    book->freed.wait(lock, [book, k] {
      return book->stop || k >= book->next ||
             (book->making == 0 && *book->waiting_again.begin() == k);
    });
    book->waiting_again.erase(k);
    if (book->stop || k >= book->next) {
      book->freed.notify_all();
      return;
    }
    for (int j = k + 1; j < book->next; ++j) book->slots[j % book->window] = MadeMaze{};
    book->next = k + 1;
    ++book->making;
    alone = true;
    book->freed.notify_all();  // the mazes waiting again after k are dropped
    lock.unlock();
    *made = MadeMaze{};
    ReleaseFreeMemory();
    Make(*book, k, made, nullptr);
    lock.lock();
  }
  // In the same hold of the lock as the count, so that no maze can drop it
  // in between.
  --book->making;
  MadeMaze& slot = book->slots[k % book->window];
  slot = std::move(*made);
  slot.done = true;
  lock.unlock();
  book->filled.notify_all();
  book->freed.notify_all();
}

void Work(Book* book) {
  for (;;) {
    int k;
    bool alone;
    {
      std::unique_lock<std::mutex> lock(book->mutex);
      book->freed.wait(lock, [book] {
        return book->stop || book->next >= book->count ||
               (book->next < book->written + book->window && book->waiting_again.empty() &&
                book->making < book->most_at_once);
      });
      if (book->stop || book->next >= book->count) return;
      k = book->next++;
      alone = ++book->making == 1 && book->most_at_once == 1;
    }
    MadeMaze made;
    Make(*book, k, &made, nullptr);
    FinishMaze(book, k, alone, &made);
  }
}

// Prints a maze's messages, each line headed by the maze's number and seed,
// on lines of their own beside the progress line.
void Report(int number, uint32_t seed, const std::string& messages, Progress* progress) {
  if (messages.empty()) return;
  std::string head = "Maze " + std::to_string(number) + ", seed " + std::to_string(seed) + ": ";
  std::string text;
  size_t at = 0;
  while (at < messages.size()) {
    size_t end = messages.find('\n', at);
    if (end == std::string::npos) end = messages.size();
    text += head;
    text.append(messages, at, end - at);
    text += '\n';
    at = end + 1;
  }
  WriteAboveProgress(progress, text);
}

// The answer pages held aside until the mazes are written: their bytes in
// a temporary file beside the book's own (OpenHoldingFile), so that a long
// book holds no more in memory than one without.
struct HeldPage {
  int k;
  long offset;
  size_t size;
  BookPage page;  // its layout and caption; the bytes are in the file
};

// A file of pages being written: started with its first page, so that a
// book in which no maze succeeds leaves its file as it was.
struct PageFile {
  PageWriter writer;
  Sink sink;
  bool started = false;
  BookFile book;
  // For an output written after another: its pages, held aside.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> held{nullptr, std::fclose};
  std::vector<HeldPage> held_pages;
  bool held_failed = false;
};

std::string BookTitle(const Book& book, const Output& output) {
  if (book.config->answers == Answers::kAfter)
    return book.count > 1 ? "Maze book with answers at the end" : "Maze with its answer";
  return output.with_solution ? "Maze book with solutions" : "Maze book";
}

// The outline title of maze k's page: with the answers after the mazes,
// "Maze 7" and "Answer 7"; else the maze's number and recipe.
std::string PageTitle(const Book& book, int k, bool answer, const std::string& recipe) {
  std::string number = std::to_string(k + 1);
  if (book.config->answers == Answers::kAfter) return (answer ? "Answer " : "Maze ") + number;
  return "Maze " + number + ": " + recipe;
}

// The title of the page numbered `number` (its label less one), for a
// format that titles its pages at the end: the mazes from 0, then the
// answers held aside after them.
std::string LateTitle(const Book& book, int64_t number) {
  bool answer = number >= book.count;
  int k = static_cast<int>(answer ? number - book.count : number);
  if (book.config->answers == Answers::kAfter) return PageTitle(book, k, answer, "");
  return PageTitle(book, k, answer, Recipe(*book.config, book.seed + static_cast<uint32_t>(k)));
}

// Adds a page to *f (which may take its bytes), starting the file with its
// first page. `label` is the page's number in the file, from 1.
int AddPage(const Book& book, const Output& output, int label, const std::string& title,
            BookPage* page, PageFile* f) {
  if (!f->started) {
    if (StartPage(*output.file, &f->writer) != 0) return 1;
    f->started = true;
    f->sink.file = f->writer.stream;
    output.format->start_book(&f->book, &f->sink, page->layout.sized, BookTitle(book, output));
  }
  output.format->add_page(&f->book, label, title, page);
  return f->sink.failed ? 1 : 0;
}

// Holds maze k's answer page aside, for the file that book writes. Returns
// 0, or 1 after a message when the temporary file takes no more.
int HoldPage(int k, const MadeMaze& m, size_t o, const PageWriter& book, PageFile* f) {
  if (f->held == nullptr && !f->held_failed) f->held.reset(OpenHoldingFile(book));
  const BookPage& made = m.pages[o];
  const std::string& bytes = made.bytes;
  HeldPage page{k, f->held != nullptr ? std::ftell(f->held.get()) : -1, bytes.size(),
                BookPage{made.layout, std::string(), made.caption}};
  if (f->held == nullptr || page.offset < 0 ||
      std::fwrite(bytes.data(), 1, bytes.size(), f->held.get()) != bytes.size()) {
    if (!f->held_failed)
      std::fprintf(MessageStream(), "Can not hold the answer pages in a temporary file\n");
    f->held_failed = true;
    return 1;
  }
  f->held_pages.push_back(std::move(page));
  return 0;
}

// Writes the pages held aside in *held after the pages of *f. Returns 0, or
// 1 when one could not be read back or written.
int AddHeldPages(const Book& book, const Output& output, PageFile* held, PageFile* f) {
  if (held->held_failed) return 1;
  if (held->held_pages.empty()) return 0;
  if (std::fflush(held->held.get()) != 0) return 1;
  for (HeldPage& page : held->held_pages) {
    std::string bytes(page.size, '\0');
    if (std::fseek(held->held.get(), page.offset, SEEK_SET) != 0 ||
        std::fread(&bytes[0], 1, bytes.size(), held->held.get()) != bytes.size())
      return 1;
    page.page.bytes.swap(bytes);
    int label = book.count + page.k + 1;  // the answers' pages follow the mazes'
    if (AddPage(book, output, label, PageTitle(book, page.k, true, ""), &page.page, f) != 0)
      return 1;
    page.page.bytes.clear();
  }
  return 0;
}

// Writes maze k's numbered file, for CommitPages. Returns 0, or 1 after a
// message.
int WriteNumbered(const Output& output, int k, const std::string& bytes, PageWriter* page) {
  if (StartPage((*output.numbered)[k], page) != 0) return 1;
  Sink sink;
  sink.file = page->stream;
  sink.buffer = bytes;
  return ClosePage(page, SinkFinish(&sink) != 0);
}

// Writes a single maze's page to its own file, straight from the drawing,
// for CommitPages. Returns 0, or 1 after a message.
int WriteSingle(const Output& output, const Pages& pages, Progress* progress, PageWriter* page) {
  const OutputFile& file = *output.file;
  SetProgressStage(progress, ("writing " + std::string(NameOf(file))).c_str());
  if (StartPage(file, page) != 0) return 1;
  Sink sink;
  sink.file = page->stream;
  int failed = output.format->write(pages, output.with_solution, &sink);
  return ClosePage(page, failed != 0);
}

// Writes maze k's pages; its files of their own (numbered files, or a
// single maze's), a maze and its answer, are put in place together, or the
// maze alone when its answer failed. Returns 0, or 1 when a write failed
// (reported when its file is finished, or at once for a file of its own).
int WriteMaze(const Book& book, int k, MadeMaze* m, std::vector<PageFile>* files,
              Progress* progress) {
  PageWriter own[2];
  PageWriter* written[2];
  size_t n = 0;
  int failed = 0;
  for (size_t o = 0; o < book.outputs.size() && failed == 0; ++o) {
    const Output& output = book.outputs[o];
    if (book.single || !output.numbered->empty()) {
      failed = book.single ? WriteSingle(output, *m->drawing, progress, &own[o])
                           : WriteNumbered(output, k, m->pages[o].bytes, &own[o]);
      if (failed == 0) written[n++] = &own[o];
    } else if (output.after) {
      failed = HoldPage(k, *m, o, (*files)[o - 1].writer, &(*files)[o]);
    } else {
      failed = AddPage(book, output, k + 1, PageTitle(book, k, false, m->recipe), &m->pages[o],
                       &(*files)[o]);
    }
  }
  if (CommitPages(written, n) != 0) failed = 1;
  return failed;
}

// Finishes the files of pages and puts them in place together. Returns 0,
// or 1 when one failed.
int FinishFiles(const Book& book, std::vector<PageFile>* files, bool failed) {
  int status = 0;
  std::vector<PageWriter*> closed;
  for (size_t o = 0; o < files->size(); ++o) {
    PageFile& f = (*files)[o];
    if (!f.started) continue;
    const Output& output = book.outputs[o];
    std::string recipe = Recipe(*book.config, book.seed, book.count);
    int bad = failed;
    if (!bad && o + 1 < files->size() && book.outputs[o + 1].after)
      bad = AddHeldPages(book, output, &(*files)[o + 1], &f);
    if (!bad)
      bad = output.format->finish_book(&f.book, BookTitle(book, output), recipe,
                                       [&book](int64_t number) { return LateTitle(book, number); });
    if (ClosePage(&f.writer, bad != 0) != 0 || bad != 0)
      status = 1;
    else
      closed.push_back(&f.writer);
  }
  if (CommitPages(closed.data(), closed.size()) != 0) status = 1;
  return status;
}

}  // namespace

int DrawMaze(const CommandLine& line, const MazeRun& run, uint32_t seed, int number, Pages* pages) {
  return MakePages(line, run, seed, line.label ? Caption(number, seed) : "", pages);
}

int CheckPage(const Pages& pages, Format format, const std::string& name) {
  std::string problem = PagesProblem(pages, format);
  if (problem.empty()) return 0;
  std::fprintf(MessageStream(), "Can not write %s: %s\n", name.c_str(), problem.c_str());
  return 1;
}

int RunBook(const CommandLine& config, const OutputPlan& plan, uint32_t seed, Progress* progress,
            bool leave_maze) {
  Book book;
  book.config = &config;
  book.seed = seed;
  book.count = config.count;
  book.single = config.count == 1 && config.answers != Answers::kAfter;
  book.leave_maze = book.single && leave_maze;
  // A single output carries the solution; with a solution file, or the
  // answers after the mazes or none, the output gets the mazes alone.
  const PageFormat* format = &FormatRow(FormatOfOutput(config, plan.output.name));
  bool separate = config.answers == Answers::kSeparate;
  book.outputs.push_back(
      {&plan.output, &plan.numbered_output, format, separate && !plan.has_solution});
  if (separate && plan.has_solution)
    book.outputs.push_back({&plan.solution, &plan.numbered_solution,
                            &FormatRow(FormatOfOutput(config, plan.solution.name)), true});
  if (config.answers == Answers::kAfter)
    book.outputs.push_back({&plan.output, &plan.numbered_output, format, true, true});
  int jobs = config.jobs > 0 ? config.jobs : CoreCount();
  if (jobs > config.count) jobs = config.count;
  book.window = kMazesPerThread * jobs + 1;
  book.slots.resize(book.window);

  // One thread makes the mazes itself, in turn with writing them.
  std::vector<std::thread> threads;
  book.most_at_once = jobs;
#ifdef __GLIBC__
  // glibc serves large blocks from each thread's own heaps once a large
  // block has been freed, and those heaps keep their address space: under
  // a limit on it (ulimit -v) a maze made again alone then finds it taken
  // by the other threads' free memory. Blocks of a mebibyte and more go
  // back to the system when freed instead; at the book's rates the cost is
  // below what bench/books.sh can tell.
  if (jobs > 1) mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  for (int t = 0; t < jobs && jobs > 1; ++t) {
    try {
      threads.emplace_back(Work, &book);
    } catch (const std::system_error&) {
      break;  // fewer threads: the book is the same
    }
  }

  if (!book.single) SetProgressStage(progress, "making", "mazes", config.count);
  std::vector<PageFile> files(book.outputs.size());
  int status = 0;
  bool failed = false;
  bool json = config.stats == StatsForm::kJson;
  for (int k = 0; k < book.count && !failed; ++k) {
    MadeMaze m;
    if (threads.empty()) {
      Make(book, k, &m, book.single ? progress : nullptr);
    } else {
      std::unique_lock<std::mutex> lock(book.mutex);
      MadeMaze& slot = book.slots[k % book.window];
      book.filled.wait(lock, [&slot] { return slot.done; });
      m = std::move(slot);
      slot = MadeMaze{};
      ++book.written;
    }
    book.freed.notify_all();
    if (json && !book.single)
      WriteAboveProgress(progress,
                         JsonMessages(m.messages, m.marks, k + 1, seed + static_cast<uint32_t>(k)));
    else if (book.count > 1)
      Report(k + 1, seed + static_cast<uint32_t>(k), m.messages, progress);
    else if (!book.single)  // a single maze's messages came as they were made
      WriteAboveProgress(progress, m.messages);
    if (m.status != 0) status = 1;
    if (m.made && config.stats != StatsForm::kNone && !book.single)
      std::fputs(StatsLine(config.stats, k + 1, seed + static_cast<uint32_t>(k), m.stats).c_str(),
                 stderr);
    if (m.made) {
      // A single maze's file is its own; a book's files are the book's.
      JsonMessageScope file_messages(json, book.single ? 1 : 0, book.single ? seed : 0, progress);
      if (WriteMaze(book, k, &m, &files, progress) != 0) failed = true;
    }
    if (!book.single) SetProgress(progress, k + 1);
  }
  {
    std::lock_guard<std::mutex> lock(book.mutex);
    book.stop = true;
  }
  book.freed.notify_all();
  for (std::thread& t : threads) t.join();
  JsonMessageScope file_messages(json, 0, 0, progress);
  if (FinishFiles(book, &files, failed) != 0 || failed) status = 1;
  return status;
}
