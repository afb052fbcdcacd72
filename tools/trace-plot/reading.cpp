// SPDX-License-Identifier: MIT
#include "reading.h"

#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "cli/out_of_memory.h"
#include "input.h"
#include "io/messages.h"
#include "io/progress_line.h"
#include "report/report_file.h"

namespace {

// Past some threads the page cache's copying, not the reading, is the limit.
constexpr unsigned kMostThreads = 6;
// Reports opened ahead of the one taken, a few for each thread.
constexpr std::size_t kAheadPerThread = 4;
// Descriptors left free beside the reports read ahead: the list, a folder,
// the spill's file and a few more.
constexpr long kSpareDescriptors = 8;
// The most descriptors counted to learn how many are free.
constexpr long kMostCounted = 1024;
// A reading thread's stack. Reading a report takes little of it; glibc's
// default (8 MiB) would be address space that the reports may need under a
// limit (ulimit -v), and it would keep that cached once the thread ended.
constexpr std::size_t kStackBytes = 1 << 20;

struct Slot {
  InputFd input;
  std::string path;
  bool taken = false;
  bool done = false;
  bool outOfMemory = false;
  bool besideWorkers = false;  // read while reading threads held memory
  std::string told;  // the fault, as a message without the program's name
  Contribution contribution;
};

// Reads the report on slot's descriptor and makes its contribution, or the
// message of its fault; where memory ran short, the descriptor is kept to
// read it again.
// The report is the caller's, so that its log's memory serves report after
// report without a thread_local (whose destructor glibc would register with
// malloc, ending the process where that fails).
void Process(Slot& slot, const Contribute& contribute, Report& report) {
  try {
    // A compressed report (gzip) is read as the report it holds.
    const ReportFileRead read = ReadReportFrom(slot.input.fd, report);
    // A read that failed is told as such, not as what the reader expected.
    if (!read.read) {
      slot.told = ShownName(slot.path) + ReportReadFault(read);
    } else {
      contribute(slot.path, report, slot.contribution);
    }
  } catch (const std::bad_alloc&) {
    slot.outOfMemory = true;
    return;
  }
  slot.input = InputFd{};
}

// How many more descriptors may be opened: the soft limit less those open,
// as far as they are counted.
long FreeDescriptors() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > static_cast<rlim_t>(kMostCounted)) {
    return kMostCounted;
  }
  const long most = static_cast<long>(limit.rlim_cur);
  long open = 0;
  for (int fd = 0; fd < most; ++fd) open += fcntl(fd, F_GETFD) >= 0;
  return most - open;
}

// A reading thread, on a stack of its own that is unmapped once it ends.
struct Worker {
  pthread_t thread{};
  void* stack = nullptr;
  std::size_t size = 0;
};

bool StartWorker(Worker& worker, void* (*run)(void*), void* argument) {
  const std::size_t guard = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  worker.size = kStackBytes + guard;
  worker.stack = mmap(nullptr, worker.size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (worker.stack == MAP_FAILED) return false;
  // The lowest page stops a stack that overflows (stacks grow down).
  char* const base = static_cast<char*>(worker.stack);
  pthread_attr_t attributes;
  bool made = mprotect(base, guard, PROT_NONE) == 0 &&
              pthread_attr_init(&attributes) == 0;
  if (made) {
    made = pthread_attr_setstack(&attributes, base + guard, kStackBytes) == 0 &&
           pthread_create(&worker.thread, &attributes, run, argument) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!made) munmap(worker.stack, worker.size);
  return made;
}

void JoinWorker(Worker& worker) {
  pthread_join(worker.thread, nullptr);
  munmap(worker.stack, worker.size);
}

class Reader {
 public:
  Reader(const Contribute& contribute, const Take& take)
      : contribute_(contribute), take_(take) {
    workers_.reserve(kMostThreads);
  }

  // The descriptors of the reports not read are closed with their slots.
  ~Reader() { StopWorkers(); }

  // A regular file's report, to be read on another thread; input is left
  // as it was where memory ran short.
  bool Queue(InputFd& input, const std::string& path) {
    Retried([&] {
      Slot slot;
      slot.path = path;
      slot.input = std::move(input);
      std::lock_guard<std::mutex> hold(lock_);
      try {
        slots_.push_back(std::move(slot));
      } catch (const std::bad_alloc&) {
        input = std::move(slot.input);
        throw;
      }
    });
    queued_.notify_one();
    if (slots_.size() > 1 && !started_) Start();
    while (slots_.size() > Room()) {
      if (!TakeFirst()) return false;
    }
    return true;
  }

  // A report read here, after every one before it, with no other thread
  // holding memory beside it: what it read cannot be read again.
  bool ReadHere(InputFd input, const std::string& path) {
    if (!Drain()) return false;
    if (StopWorkers() && !fellBack_) started_ = false;
    Slot slot;
    slot.input = std::move(input);
    slot.path = path;
    Process(slot, contribute_, here_);
    return Give(slot);
  }

  // Every report queued, taken in order.
  bool Drain() {
    while (!slots_.empty()) {
      if (!TakeFirst()) return false;
    }
    return true;
  }

  // Whether reports are read ahead, holding descriptors.
  bool ReadingAhead() const { return !slots_.empty(); }

  // Descriptors ran short: the reports read ahead are taken until a few are
  // free, and no more than those left are read ahead from now on.
  bool MakeRoom() {
    const std::size_t held = slots_.size();
    const std::size_t spare = kSpareDescriptors;
    aheadLimit_ = held > spare ? held - spare : 1;
    while (!slots_.empty() && slots_.size() >= aheadLimit_) {
      if (!TakeFirst()) return false;
    }
    return true;
  }

  // Memory ran short on this thread: the reading threads end, giving theirs
  // back, and every report is read here from now on. False where none held
  // any.
  bool FallBack() {
    if (!StopWorkers()) return false;
    fellBack_ = true;
    started_ = true;
    // Given back at the failure; set aside again for a later one.
    cli::SetAsideMemoryToTellItsLack();
    return true;
  }

  // What step does, done once more after the reading threads gave their
  // memory back where it ran short beside them. Step leaves everything as
  // it was where it throws.
  template <typename Step>
  void Retried(Step step) {
    try {
      step();
      return;
    } catch (const std::bad_alloc&) {
      if (!FallBack()) throw;
    }
    step();
  }

 private:
  std::size_t Room() const {
    if (workers_.empty()) return 1;
    return std::min(kAheadPerThread * workers_.size(), aheadLimit_);
  }

  void Start() {
    started_ = true;
    const long free = FreeDescriptors() + static_cast<long>(slots_.size()) -
                      kSpareDescriptors;
    aheadLimit_ =
        std::min(aheadLimit_, static_cast<std::size_t>(std::max(1L, free)));
    const unsigned wanted = std::min(
        kMostThreads, std::max(1u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < wanted; ++t) {
      // Where no thread can be made (an address-space limit), the reports
      // are read here.
      Worker worker;
      if (!StartWorker(worker, &Reader::RunWorker, this)) break;
      workers_.push_back(worker);
    }
  }

  static void* RunWorker(void* reader) {
    static_cast<Reader*>(reader)->Work();
    return nullptr;
  }

  void Work() {
    Report report;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      if (stopping_) {
        hold.unlock();
        ReleaseReportBlock();
        return;
      }
      auto next = std::find_if(slots_.begin(), slots_.end(),
                               [](const Slot& s) { return !s.taken; });
      if (next == slots_.end()) {
        queued_.wait(hold);
        continue;
      }
      Slot& slot = *next;
      slot.taken = true;
      slot.besideWorkers = true;
      hold.unlock();
      Process(slot, contribute_, report);
      hold.lock();
      slot.done = true;
      finished_.notify_all();
    }
  }

  // Ends the reading threads once each has finished the report it took;
  // false where there were none.
  bool StopWorkers() {
    if (workers_.empty()) return false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    queued_.notify_all();
    for (Worker& worker : workers_) JoinWorker(worker);
    workers_.clear();
    stopping_ = false;
    return true;
  }

  bool TakeFirst() {
    Slot* first = nullptr;
    {
      std::unique_lock<std::mutex> hold(lock_);
      first = &slots_.front();
      if (!first->taken) {
        first->taken = true;
        first->besideWorkers = !workers_.empty();
        hold.unlock();
        Process(*first, contribute_, here_);
        hold.lock();
        first->done = true;
      }
      finished_.wait(hold, [&] { return first->done; });
    }
    if (first->outOfMemory) ReadAgainAlone(*first);
    const bool given = Give(*first);
    std::lock_guard<std::mutex> hold(lock_);
    slots_.pop_front();
    return given;
  }

  // A report that ran out of memory beside the reading threads, read again
  // here once they have given theirs back; out of memory without them is
  // thrown.
  void ReadAgainAlone(Slot& slot) {
    if (!slot.besideWorkers) throw std::bad_alloc();
    FallBack();
    slot.outOfMemory = false;
    slot.besideWorkers = false;
    slot.contribution = Contribution{};
    if (lseek(slot.input.fd, 0, SEEK_SET) != 0) {
      slot.told = ShownName(slot.path) + ": " + strerror(errno);
      slot.input = InputFd{};
      return;
    }
    Process(slot, contribute_, here_);
    if (slot.outOfMemory) throw std::bad_alloc();
  }

  bool Give(Slot& slot) {
    if (!slot.told.empty()) {
      ClearShownProgress();
      Complain(slot.told);
      return false;
    }
    bool taken = false;
    Retried([&] { taken = take_(slot.path, slot.contribution); });
    return taken;
  }

  const Contribute& contribute_;
  const Take& take_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<Slot> slots_;  // in the order named; only this thread adds
  std::vector<Worker> workers_;
  Report here_;  // for the reports read on this thread
  std::size_t aheadLimit_ = kAheadPerThread * kMostThreads;
  bool stopping_ = false;
  // Threads were tried: once only while regular files follow each other,
  // and never again after memory ran short.
  bool started_ = false;
  bool fellBack_ = false;
};

}  // namespace

bool ReadReports(const Sources& sources, Inputs& inputs,
                 const Contribute& contribute, const Take& take) {
  Reader reader(contribute, take);
  ReportVisitor visitor;
  visitor.each = [&](const std::string& path) {
    int error = 0;
    InputFd input;
    reader.Retried([&] { input = OpenInput(path, inputs, error); });
    // Descriptors ran short: fewer reports are read ahead.
    while (input.fd < 0 && OutOfDescriptors(error) && reader.ReadingAhead()) {
      if (!reader.MakeRoom()) return false;
      reader.Retried([&] { input = OpenInput(path, inputs, error); });
    }
    if (input.fd < 0) {
      // Told after the faults of the reports named before it.
      if (!reader.Drain()) return false;
      TellInputFailure(path, error);
      return false;
    }
    struct stat opened;
    if (fstat(input.fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
      return reader.Queue(input, path);
    }
    return reader.ReadHere(std::move(input), path);
  };
  visitor.before = [&] { return reader.Drain(); };
  visitor.giveBackMemory = [&] { return reader.FallBack(); };
  const bool named = ForEachReport(sources, inputs, visitor);
  return named && reader.Drain();
}
