// SPDX-License-Identifier: MIT
#include "input.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <istream>
#include <streambuf>
#include <utility>
#include <vector>

#include "io/messages.h"
#include "io/progress_line.h"
#include "io/standard_streams.h"
#include "text/escape.h"

namespace {

// A stream over a descriptor, for the readers that take a stream.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(64 * 1024) {}
  int failure() const { return failure_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      const ssize_t got = read(fd_, buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failure_ = errno;
      if (got <= 0) return traits_type::eof();
      setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
      return traits_type::to_int_type(*gptr());
    }
  }

 private:
  int fd_;
  int failure_ = 0;
  std::vector<char> buffer_;
};

void TellCause(const std::string& path, int error) {
  ClearShownProgress();
  Complain(EscapeText(ReportName(path)), error);
}

void TellFault(const std::string& path, const ParseError& error) {
  ClearShownProgress();
  Complain(EscapeText(ReportName(path)) + ":" + std::to_string(error.line) +
           ": " + error.message);
}

// The names in the folder at path, in order, and those of the folders in it
// after each in turn; fd is the folder, opened.
bool EachInFolder(const std::string& path, OwnedFd fd,
                  const std::function<bool(const std::string&)>& each,
                  const std::function<bool()>& before) {
  DIR* folder = fdopendir(fd.get());
  if (folder == nullptr) {
    const int error = errno;
    fd.Close();
    if (before()) TellCause(path, error);
    return false;
  }
  // Closed with the folder's stream from here on.
  fd.Release();
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int error = errno;
  closedir(folder);
  if (error != 0) {
    if (before()) TellCause(path, error);
    return false;
  }
  std::sort(names.begin(), names.end());
  const std::string prefix = path.back() == '/' ? path : path + "/";
  for (const std::string& name : names) {
    const std::string inner = prefix + name;
    // A folder within is gone into; a link to one is not followed.
    OwnedFd innerFd(
        open(inner.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (innerFd) {
      if (!EachInFolder(inner, std::move(innerFd), each, before)) return false;
    } else if (!each(inner)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string ReportName(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

InputFd OpenInput(const std::string& path, Inputs& inputs, int& error) {
  InputFd input;
  input.fd = STDIN_FILENO;
  if (path != "-") {
    input.file = OwnedFd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    input.fd = input.file.get();
  } else if (StandardStreamWasClosed(STDIN_FILENO)) {
    input.fd = -1;
    errno = EBADF;
  }
  if (input.fd < 0) {
    error = errno;
    return input;
  }
  struct stat opened;
  AddInput(inputs, path,
           fstat(input.fd, &opened) == 0 ? IdentityOf(opened) : FileIdentity{});
  return input;
}

void TellInputFailure(const std::string& path, int error) {
  TellCause(path, error);
}

bool ReadModel(const std::string& path, Model& model, Inputs& inputs) {
  int openError = 0;
  InputFd input = OpenInput(path, inputs, openError);
  if (input.fd < 0) {
    TellCause(path, openError);
    return false;
  }
  DescriptorBuffer buffer(input.fd);
  std::istream in(&buffer);
  ParseError error;
  const bool parsed = ParseModel(in, model, error);
  input = InputFd{};
  if (buffer.failure() != 0) {
    TellCause(path, buffer.failure());
    return false;
  }
  if (!parsed) TellFault(path, error);
  return parsed;
}

bool ForEachReport(const std::vector<std::string>& names,
                   const std::string& filesFrom, Inputs& inputs,
                   const std::function<bool(const std::string&)>& each,
                   const std::function<bool()>& before) {
  for (const std::string& name : names) {
    OwnedFd folder(
        name == "-" ? -1
                    : open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) {
      bool any = false;
      if (!EachInFolder(
              name, std::move(folder),
              [&](const std::string& path) {
                any = true;
                return each(path);
              },
              before)) {
        return false;
      }
      // A folder named is expected to hold reports.
      if (!any) {
        if (!before()) return false;
        ClearShownProgress();
        Complain(EscapeText(name) + ": no report in this folder");
        return false;
      }
    } else if (!each(name)) {
      return false;
    }
  }
  if (filesFrom.empty()) return true;
  int openError = 0;
  const InputFd list = OpenInput(filesFrom, inputs, openError);
  if (list.fd < 0) {
    if (before()) TellCause(filesFrom, openError);
    return false;
  }
  // One name a line, read a block at a time: the list is never held whole.
  std::string pending;
  char block[64 * 1024];
  bool ok = true;
  std::size_t line = 0;
  for (;;) {
    ssize_t got = read(list.fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      if (before()) TellCause(filesFrom, error);
      ok = false;
      break;
    }
    if (got == 0) {
      // A last name without its line break is a name all the same.
      if (!pending.empty()) {
        ++line;
        ok = each(pending);
      }
      break;
    }
    pending.append(block, static_cast<std::size_t>(got));
    std::size_t from = 0;
    for (std::size_t end;
         ok && (end = pending.find('\n', from)) != std::string::npos;
         from = end + 1) {
      ++line;
      const std::string name = pending.substr(from, end - from);
      if (name.empty()) {
        ParseError error;
        error.line = line;
        error.message = "expected a report's name, got an empty line";
        if (before()) TellFault(filesFrom, error);
        ok = false;
      } else {
        ok = each(name);
      }
    }
    if (!ok) break;
    pending.erase(0, from);
    if (pending.size() > 1 << 16) {
      ParseError error;
      error.line = line + 1;
      error.message = "expected a report's name, got a line longer than 65536";
      if (before()) TellFault(filesFrom, error);
      ok = false;
      break;
    }
  }
  return ok;
}
