// SPDX-License-Identifier: MIT
#include "reading.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "input.h"
#include "io/messages.h"
#include "io/progress_line.h"
#include "report/report_file.h"
#include "text/escape.h"

namespace {

// Past some threads the page cache's copying, not the reading, is the limit.
constexpr unsigned kMostThreads = 6;

struct Slot {
  InputFd input;
  std::string path;
  bool taken = false;
  bool done = false;
  bool outOfMemory = false;
  std::string told;  // the fault, as a message without the program's name
  Contribution contribution;
};

// Reads the report on slot's descriptor and makes its contribution, or the
// message of its fault.
// The report is the caller's, so that its log's memory serves report after
// report without a thread_local (whose destructor glibc would register with
// malloc, ending the process where that fails).
void Process(Slot& slot, const Contribute& contribute, Report& report) {
  try {
    ParseError error;
    int failure = 0;
    const bool parsed = ReadReportFrom(slot.input.fd, report, error, failure);
    slot.input = InputFd{};
    const std::string shown = EscapeText(ReportName(slot.path));
    // A read that failed is told as such, not as what the reader expected.
    if (failure != 0) {
      slot.told = shown + ": " + strerror(failure);
    } else if (!parsed) {
      slot.told =
          shown + ":" + std::to_string(error.line) + ": " + error.message;
    } else {
      contribute(slot.path, report, slot.contribution);
    }
  } catch (const std::bad_alloc&) {
    slot.outOfMemory = true;
  }
}

class Reader {
 public:
  Reader(const Contribute& contribute, const Take& take)
      : contribute_(contribute), take_(take) {}

  ~Reader() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    queued_.notify_all();
    // The descriptors of the reports not read are closed with their slots.
    for (std::thread& thread : threads_) thread.join();
  }

  // A regular file's report, to be read on another thread.
  bool Queue(InputFd input, const std::string& path) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      slots_.emplace_back();
      slots_.back().input = std::move(input);
      slots_.back().path = path;
    }
    queued_.notify_one();
    if (slots_.size() > 1 && !started_) Start();
    while (slots_.size() > Room()) {
      if (!TakeFirst()) return false;
    }
    return true;
  }

  // A report read here, after every one before it.
  bool ReadHere(InputFd input, const std::string& path) {
    if (!Drain()) return false;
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

 private:
  std::size_t Room() const {
    return threads_.empty() ? 1 : 4 * threads_.size();
  }

  void Start() {
    started_ = true;
    const unsigned wanted = std::min(
        kMostThreads, std::max(1u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < wanted; ++t) {
      // Where no thread can be made (an address-space limit), the reports
      // are read here.
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  void Work() {
    Report report;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      if (stopping_) {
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
      hold.unlock();
      Process(slot, contribute_, report);
      hold.lock();
      slot.done = true;
      finished_.notify_all();
    }
  }

  bool TakeFirst() {
    Slot* first = nullptr;
    {
      std::unique_lock<std::mutex> hold(lock_);
      first = &slots_.front();
      if (!first->taken) {
        first->taken = true;
        hold.unlock();
        Process(*first, contribute_, here_);
        hold.lock();
        first->done = true;
      }
      finished_.wait(hold, [&] { return first->done; });
    }
    const bool given = Give(*first);
    std::lock_guard<std::mutex> hold(lock_);
    slots_.pop_front();
    return given;
  }

  bool Give(Slot& slot) {
    if (slot.outOfMemory) throw std::bad_alloc();
    if (!slot.told.empty()) {
      ClearShownProgress();
      Complain(slot.told);
      return false;
    }
    return take_(slot.path, slot.contribution);
  }

  const Contribute& contribute_;
  const Take& take_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<Slot> slots_;  // in the order named; only this thread adds
  std::vector<std::thread> threads_;
  Report here_;  // for the reports read on this thread
  bool stopping_ = false;
  bool started_ = false;  // once: where none could be made, none are tried
};

}  // namespace

bool ReadReports(const Sources& sources, Inputs& inputs,
                 const Contribute& contribute, const Take& take) {
  Reader reader(contribute, take);
  const bool named = ForEachReport(
      sources.names, sources.filesFrom, inputs,
      [&](const std::string& path) {
        int error = 0;
        InputFd input = OpenInput(path, inputs, error);
        if (input.fd < 0) {
          // Told after the faults of the reports named before it.
          if (!reader.Drain()) return false;
          TellInputFailure(path, error);
          return false;
        }
        struct stat opened;
        if (fstat(input.fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
          return reader.Queue(std::move(input), path);
        }
        return reader.ReadHere(std::move(input), path);
      },
      [&] { return reader.Drain(); });
  return named && reader.Drain();
}
