// SPDX-License-Identifier: MIT
#include "input.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <istream>
#include <streambuf>
#include <vector>

namespace {

// A stream over a file descriptor that keeps the cause of a failed read,
// which the standard streams do not tell.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(64 * 1024) {}
  int error() const { return error_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      const ssize_t got = read(fd_, buffer_.data(), buffer_.size());
      if (got > 0) {
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        return traits_type::to_int_type(*gptr());
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error_ = errno;
      return traits_type::eof();
    }
  }

 private:
  int fd_;
  int error_ = 0;
  std::vector<char> buffer_;
};

}  // namespace

std::string ReportName(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

namespace {

// Opens path ("-": standard input) and reads it with parse; a fault is told
// on standard error.
bool ReadWith(const std::string& path,
              const std::function<bool(std::istream&, ParseError&)>& parse) {
  const int fd =
      path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::cerr << "trace-plot: " << path << ": " << strerror(errno) << "\n";
    return false;
  }
  DescriptorBuffer buffer(fd);
  std::istream in(&buffer);
  ParseError error;
  const bool parsed = parse(in, error);
  if (fd != STDIN_FILENO) close(fd);
  // A read that failed is told as such, not as what the reader expected.
  if (buffer.error() != 0) {
    std::cerr << "trace-plot: " << ReportName(path) << ": "
              << strerror(buffer.error()) << "\n";
    return false;
  }
  if (!parsed) {
    std::cerr << ReportName(path) << ":" << error.line << ": " << error.message
              << "\n";
  }
  return parsed;
}

}  // namespace

bool ReadReport(const std::string& path, Report& report) {
  const int fd =
      path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::cerr << "trace-plot: " << path << ": " << strerror(errno) << "\n";
    return false;
  }
  // Straight from the descriptor: what it has, as soon as it has it.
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
  const bool parsed = ParseReport(source, report, error);
  if (fd != STDIN_FILENO) close(fd);
  // A read that failed is told as such, not as what the reader expected.
  if (failure != 0) {
    std::cerr << "trace-plot: " << ReportName(path) << ": " << strerror(failure)
              << "\n";
    return false;
  }
  if (!parsed) {
    std::cerr << ReportName(path) << ":" << error.line << ": " << error.message
              << "\n";
  }
  return parsed;
}

bool ReadModel(const std::string& path, Model& model) {
  return ReadWith(path, [&](std::istream& in, ParseError& error) {
    return ParseModel(in, model, error);
  });
}
