// SPDX-License-Identifier: MIT
#include "input.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <istream>
#include <streambuf>
#include <vector>

#include "report/escape.h"

namespace {

// A stream over a source of bytes, for the readers that take a stream.
class SourceBuffer : public std::streambuf {
 public:
  explicit SourceBuffer(const ReportSource& source)
      : source_(source), buffer_(64 * 1024) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const long got = source_(buffer_.data(), buffer_.size());
    if (got <= 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  const ReportSource& source_;
  std::vector<char> buffer_;
};

}  // namespace

namespace {

// The progress line on the terminal now, cleared before a fault is told.
ReadingProgress* shownProgress = nullptr;

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void WriteError(const std::string& text) {
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
    // A line of progress that cannot be shown is no fault of the run.
  }
}

}  // namespace

ReadingProgress::ReadingProgress(std::size_t total)
    : total_(total), terminal_(isatty(STDERR_FILENO) == 1), start_(Now()) {}

ReadingProgress::~ReadingProgress() { Clear(); }

void ReadingProgress::Read(std::size_t done) {
  if (!terminal_) return;
  const double now = Now();
  // Shown after two seconds, then rewritten a few times a second at most.
  if (now - start_ < 2.0 || (shownAt_ >= 0 && now - shownAt_ < 0.2)) return;
  const std::string line =
      "reports " + std::to_string(done) + " of " + std::to_string(total_);
  const std::size_t length = line.size();
  WriteError(
      "\r" + line +
      std::string(shownLength_ > length ? shownLength_ - length : 0, ' '));
  shownLength_ = std::max(shownLength_, length);
  shownAt_ = now;
  shownProgress = this;
}

void ReadingProgress::Clear() {
  if (shownLength_ == 0) return;
  WriteError("\r" + std::string(shownLength_, ' ') + "\r");
  shownLength_ = 0;
  shownAt_ = -1;
  if (shownProgress == this) shownProgress = nullptr;
}

std::string ReportName(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

namespace {

// Opens path ("-": standard input), tells what it opened in identity, and
// reads it with parse straight from the descriptor, what it has as soon as
// it has it; a fault is told on standard error.
bool ReadWith(
    const std::string& path, InputIdentity& identity,
    const std::function<bool(const ReportSource&, ParseError&)>& parse) {
  const int fd =
      path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (shownProgress != nullptr) shownProgress->Clear();
    std::cerr << "trace-plot: " << EscapeText(path) << ": " << strerror(errno)
              << "\n";
    return false;
  }
  identity = InputIdentity{};
  identity.name = path;
  struct stat opened;
  if (fstat(fd, &opened) == 0) {
    identity.device = opened.st_dev;
    identity.inode = opened.st_ino;
    identity.known = true;
  }
  int failure = 0;
  const ReportSource source = [&](char* data, std::size_t size) -> long {
    for (;;) {
      const ssize_t got = read(fd, data, size);
      if (got >= 0) return static_cast<long>(got);
      if (errno == EINTR) continue;
      failure = errno;
      return -1;
    }
  };
  ParseError error;
  const bool parsed = parse(source, error);
  if (fd != STDIN_FILENO) close(fd);
  if ((!parsed || failure != 0) && shownProgress != nullptr) {
    shownProgress->Clear();
  }
  // A read that failed is told as such, not as what the reader expected.
  if (failure != 0) {
    std::cerr << "trace-plot: " << EscapeText(ReportName(path)) << ": "
              << strerror(failure) << "\n";
    return false;
  }
  if (!parsed) {
    std::cerr << EscapeText(ReportName(path)) << ":" << error.line << ": "
              << error.message << "\n";
  }
  return parsed;
}

}  // namespace

bool ReadReport(const std::string& path, Report& report,
                InputIdentity& identity) {
  return ReadWith(path, identity,
                  [&](const ReportSource& source, ParseError& error) {
                    return ParseReport(source, report, error);
                  });
}

bool ReadModel(const std::string& path, Model& model, InputIdentity& identity) {
  return ReadWith(path, identity,
                  [&](const ReportSource& source, ParseError& error) {
                    SourceBuffer buffer(source);
                    std::istream in(&buffer);
                    return ParseModel(in, model, error);
                  });
}
