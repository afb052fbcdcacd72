// SPDX-License-Identifier: MIT
#include "io/progress_line.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

#include "io/clock.h"
#include "io/messages.h"
#include "io/write_all.h"

namespace {

ProgressLine* shownLine = nullptr;

void Put(const std::string& text) {
  // A line of progress that cannot be shown is no fault of the work.
  static_cast<void>(WriteAll(STDERR_FILENO, text));
}

}  // namespace

ProgressLine::ProgressLine(std::string noun, std::size_t total,
                           ProgressPace pace)
    : noun_(std::move(noun)),
      total_(total),
      pace_(pace),
      terminal_(isatty(STDERR_FILENO) == 1),
      start_(MonotonicSeconds()) {}

ProgressLine::~ProgressLine() { Clear(); }

bool ProgressLine::Due(double now) const {
  return now - start_ >= pace_.after &&
         (shownAt_ < 0 || now - shownAt_ >= pace_.every);
}

void ProgressLine::Show(std::size_t done) {
  done_ = done;
  Tick();
}

void ProgressLine::Step(std::string what) {
  step_ = std::move(what);
  if (!terminal_) return;
  const double now = MonotonicSeconds();
  if (now - start_ >= pace_.after) Draw(now);
}

void ProgressLine::Tick() {
  if (!terminal_) return;
  const double now = MonotonicSeconds();
  if (Due(now)) Draw(now);
}

void ProgressLine::Finished(const std::string& line) {
  ++done_;
  if (!terminal_) {
    Complain(line);
    return;
  }
  const double now = MonotonicSeconds();
  if (now - start_ >= pace_.after) Draw(now);
}

void ProgressLine::Note(const std::string& line) {
  const bool wasShown = shown_;
  Clear();
  Complain(line);
  if (wasShown) Draw(MonotonicSeconds());
}

void ProgressLine::Draw(double now) {
  std::string line = "\r\033[K";
  if (!step_.empty()) {
    line += step_;
  } else {
    line += noun_ + " " + std::to_string(done_);
    if (total_ != 0) line += " of " + std::to_string(total_);
  }
  if (pace_.timed) {
    const double elapsed = now - start_;
    line += ", " + MinutesAndSeconds(elapsed) + " elapsed";
    if (done_ > 0 && total_ != 0 && done_ <= total_) {
      line += ", about " +
              MinutesAndSeconds(elapsed / static_cast<double>(done_) *
                                static_cast<double>(total_ - done_)) +
              " left";
    }
  }
  // The \r and ESC [ K take no column.
  const int columns = TerminalColumns(STDERR_FILENO);
  const std::size_t room = 4 + (columns > 1 ? columns - 1 : 0);
  if (line.size() > room) line.resize(room);
  Put(line);
  shownAt_ = now;
  shown_ = true;
  shownLine = this;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  Put("\r\033[K");
  shown_ = false;
  shownAt_ = -1;
  if (shownLine == this) shownLine = nullptr;
}

int TerminalColumns(int fd) {
  winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  const char* columns = getenv("COLUMNS");
  if (columns != nullptr) {
    char* end = nullptr;
    const long value = strtol(columns, &end, 10);
    if (end != columns && *end == '\0' && value > 0 && value < 100000) {
      return static_cast<int>(value);
    }
  }
  return 80;
}

void ClearShownProgress() {
  if (shownLine != nullptr) shownLine->Clear();
}
