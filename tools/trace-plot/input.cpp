// SPDX-License-Identifier: MIT
#include "input.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <istream>
#include <streambuf>
#include <vector>

#include "report/escape.h"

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

// Opens path ("-": standard input), tells what it opened in identity, and
// reads it with parse; a fault is told on standard error.
bool ReadWith(const std::string& path, InputIdentity& identity,
              const std::function<bool(std::istream&, ParseError&)>& parse) {
  const int fd =
      path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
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
  DescriptorBuffer buffer(fd);
  std::istream in(&buffer);
  ParseError error;
  const bool parsed = parse(in, error);
  if (fd != STDIN_FILENO) close(fd);
  // A read that failed is told as such, not as what the reader expected.
  if (buffer.error() != 0) {
    std::cerr << "trace-plot: " << EscapeText(ReportName(path)) << ": "
              << strerror(buffer.error()) << "\n";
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
  return ReadWith(path, identity, [&](std::istream& in, ParseError& error) {
    return ParseReport(in, report, error);
  });
}

bool ReadModel(const std::string& path, Model& model, InputIdentity& identity) {
  return ReadWith(path, identity, [&](std::istream& in, ParseError& error) {
    return ParseModel(in, model, error);
  });
}
