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
#include <new>
#include <streambuf>
#include <string_view>
#include <utility>
#include <vector>

#include "io/messages.h"
#include "io/progress_line.h"
#include "io/standard_streams.h"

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
  Complain(ShownName(path), error);
}

void TellFault(const std::string& path, const ParseError& error) {
  ClearShownProgress();
  Complain(ShownName(path) + ":" + std::to_string(error.line) + ": " +
           error.message);
}

// Opens path as a folder to read (fd -1 where it is none, errno saying
// why); where descriptors ran short, once more after what came before has
// been read. False where that told a fault.
bool OpenFolder(const std::string& path, int flags,
                const ReportVisitor& visitor, OwnedFd& folder) {
  folder =
      OwnedFd(open(path.c_str(), flags | O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder || !OutOfDescriptors(errno)) return true;
  if (!visitor.before()) return false;
  folder =
      OwnedFd(open(path.c_str(), flags | O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return true;
}

// The names in the folder, "." and ".." left out, sorted; false with errno
// set where it could not be read. Closes the folder.
bool FolderNames(OwnedFd fd, std::vector<std::string>& names) {
  DIR* folder = fdopendir(fd.get());
  if (folder == nullptr) return false;
  // Closed with the folder's stream from here on.
  fd.Release();
  int error = 0;
  try {
    errno = 0;
    while (const dirent* entry = readdir(folder)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    error = errno;
  } catch (...) {
    closedir(folder);
    throw;
  }
  closedir(folder);
  errno = error;
  if (error != 0) return false;
  std::sort(names.begin(), names.end());
  return true;
}

// The names in the folder at path, in order, and those of the folders in it
// after each in turn; fd is the folder, opened.
bool EachInFolder(const std::string& path, OwnedFd fd,
                  const ReportVisitor& visitor) {
  std::vector<std::string> names;
  bool listed = false;
  try {
    listed = FolderNames(std::move(fd), names);
  } catch (const std::bad_alloc&) {
    // The memory that reading ahead holds may be what was missing.
    if (!visitor.giveBackMemory()) throw;
    names = {};
    OwnedFd again(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    listed = again && FolderNames(std::move(again), names);
  }
  if (!listed) {
    const int error = errno;
    if (visitor.before()) TellCause(path, error);
    return false;
  }
  const std::string prefix = path.back() == '/' ? path : path + "/";
  for (const std::string& name : names) {
    const std::string inner = prefix + name;
    // A folder within is gone into; a link to one is not followed.
    OwnedFd innerFd;
    if (!OpenFolder(inner, O_NOFOLLOW, visitor, innerFd)) return false;
    if (innerFd) {
      if (!EachInFolder(inner, std::move(innerFd), visitor)) return false;
    } else if (!visitor.each(inner)) {
      return false;
    }
  }
  return true;
}

// Reads the names of a list, one a line or each ended by NUL, a block at a
// time: the list is never held whole.
class ListReader {
 public:
  ListReader(const Sources& sources, int fd, const ReportVisitor& visitor)
      : path_(sources.filesFrom),
        fd_(fd),
        end_(sources.nulSeparated ? '\0' : '\n'),
        unit_(sources.nulSeparated ? "name" : "line"),
        visitor_(visitor) {}

  bool EachName() {
    std::string pending;
    char block[64 * 1024];
    for (;;) {
      const ssize_t got = read(fd_, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const int error = errno;
        if (visitor_.before()) TellCause(path_, error);
        return false;
      }
      // A last name without its end is a name all the same.
      if (got == 0) return pending.empty() || Name(pending);
      Append(pending, std::string_view(block, static_cast<std::size_t>(got)));
      std::size_t from = 0;
      for (std::size_t end;
           (end = pending.find(end_, from)) != std::string::npos;
           from = end + 1) {
        if (!Name(pending.substr(from, end - from))) return false;
      }
      pending.erase(0, from);
      // Told as soon as it is known, not once the whole line has come.
      if (pending.size() > kLongestListedName) {
        ++number_;
        return Refuse(TooLong());
      }
    }
  }

 private:
  // Where memory ran short, once more after giving back what reading ahead
  // holds.
  void Append(std::string& pending, std::string_view bytes) {
    try {
      pending.append(bytes);
    } catch (const std::bad_alloc&) {
      if (!visitor_.giveBackMemory()) throw;
      pending.append(bytes);
    }
  }

  std::string TooLong() const {
    return "expected a report's name, got a " + unit_ + " longer than " +
           std::to_string(kLongestListedName);
  }

  bool Name(const std::string& name) {
    ++number_;
    if (name.empty()) {
      return Refuse(end_ == '\n' ? "expected a report's name, got an empty line"
                                 : "expected a report's name, got an empty one "
                                   "(two NUL bytes in a row)");
    }
    if (name.size() > kLongestListedName) return Refuse(TooLong());
    // No file's name holds a NUL: open would stop at it, and read another.
    if (name.find('\0') != std::string::npos) {
      return Refuse(
          "expected a report's name, got a line holding a NUL byte (a list "
          "of names each ended by NUL is read with --null)");
    }
    if (name == "-" && path_ == "-") {
      return Refuse(
          "expected a report's name, got \"-\", standard input, which is "
          "this list");
    }
    return visitor_.each(name);
  }

  bool Refuse(const std::string& message) {
    ParseError error;
    error.line = number_;
    error.message = message;
    if (visitor_.before()) TellFault(path_, error);
    return false;
  }

  const std::string& path_;
  const int fd_;
  const char end_;
  const std::string unit_;
  const ReportVisitor& visitor_;
  std::size_t number_ = 0;  // of the last line (name) begun
};

}  // namespace

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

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

bool ForEachReport(const Sources& sources, Inputs& inputs,
                   const ReportVisitor& visitor) {
  for (const std::string& name : sources.names) {
    OwnedFd folder;
    if (name != "-" && !OpenFolder(name, 0, visitor, folder)) return false;
    if (folder) {
      bool any = false;
      ReportVisitor counting = visitor;
      counting.each = [&](const std::string& path) {
        any = true;
        return visitor.each(path);
      };
      if (!EachInFolder(name, std::move(folder), counting)) return false;
      // A folder named is expected to hold reports.
      if (!any) {
        if (!visitor.before()) return false;
        ClearShownProgress();
        Complain(EscapedName(name) + ": no report in this folder");
        return false;
      }
    } else if (!visitor.each(name)) {
      return false;
    }
  }
  if (sources.filesFrom.empty()) return true;
  int openError = 0;
  InputFd list = OpenInput(sources.filesFrom, inputs, openError);
  if (list.fd < 0 && OutOfDescriptors(openError)) {
    if (!visitor.before()) return false;
    list = OpenInput(sources.filesFrom, inputs, openError);
  }
  if (list.fd < 0) {
    if (visitor.before()) TellCause(sources.filesFrom, openError);
    return false;
  }
  return ListReader(sources, list.fd, visitor).EachName();
}
