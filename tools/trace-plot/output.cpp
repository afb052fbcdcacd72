// SPDX-License-Identifier: MIT
#include "output.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <iostream>

namespace {

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

bool Fail(const std::string& what, int error) {
  std::cerr << "trace-plot: " << what << ": " << strerror(error) << "\n";
  return false;
}

// The folder of a path and its last name, as openat and renameat take them.
void Split(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

// A new file beside the target, under a short name that says whose it is,
// so that it fits wherever the target's name fits.
int OpenBeside(int folder, std::string& name) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned seed = static_cast<unsigned>(getpid()) ^
                  static_cast<unsigned>(time(nullptr)) ^
                  static_cast<unsigned>(clock());
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = ".trace-plot-";
    for (int i = 0; i < 8; ++i) {
      seed = seed * 1103515245u + 12345u;
      name += kDigits[(seed >> 16) % 36];
    }
    const int fd = openat(folder, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes beside the target and renames only once all is written, so that a
// failed run leaves no picture, and no half of one.
bool ReplaceRegular(const std::string& out, const std::string& svg,
                    const struct stat* existing) {
  std::string folderPath, name;
  Split(out, folderPath, name);
  const int folder =
      open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return Fail(out, errno);
  std::string temporary;
  const int fd = OpenBeside(folder, temporary);
  if (fd < 0) {
    const int error = errno;
    close(folder);
    return Fail(out, error);
  }
  if (existing != nullptr) {
    // The picture keeps the place of the file it replaces.
    fchmod(fd, existing->st_mode & 0777);
    if (fchown(fd, existing->st_uid, existing->st_gid) != 0) {
      // Not ours to give away: it stays with whoever runs us.
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  bool done = WriteAll(fd, svg) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) unlinkat(folder, temporary.c_str(), 0);
  close(folder);
  return done || Fail(out, error);
}

// Into what exists already, as > would: through a link, into a device or a
// FIFO.
bool WriteInto(const std::string& out, const std::string& svg) {
  const int fd = open(out.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return Fail(out, errno);
  bool written = WriteAll(fd, svg);
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  return written || Fail(out, error);
}

}  // namespace

bool WriteStandardOutput(const std::string& text) {
  return WriteAll(STDOUT_FILENO, text) || Fail("write error", errno);
}

bool WritePicture(const std::string& out, const std::string& svg) {
  if (out.empty()) return WriteStandardOutput(svg);
  struct stat existing;
  if (lstat(out.c_str(), &existing) != 0) {
    if (errno != ENOENT) return Fail(out, errno);
    return ReplaceRegular(out, svg, nullptr);
  }
  if (S_ISREG(existing.st_mode)) return ReplaceRegular(out, svg, &existing);
  return WriteInto(out, svg);
}

std::string InputThatIsOutput(const std::string& out,
                              const std::vector<std::string>& inputs) {
  struct stat target;
  if (out.empty() || stat(out.c_str(), &target) != 0 ||
      !S_ISREG(target.st_mode)) {
    return "";
  }
  for (const std::string& input : inputs) {
    struct stat read;
    const int found =
        input == "-" ? fstat(STDIN_FILENO, &read) : stat(input.c_str(), &read);
    if (found == 0 && read.st_dev == target.st_dev &&
        read.st_ino == target.st_ino) {
      return input;
    }
  }
  return "";
}
