// SPDX-License-Identifier: MIT
#include "io/bounded_read.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "io/owned_fd.h"

namespace {

constexpr std::size_t kBlock = 64 * 1024;

FileText Outcome(FileText& read, FileRead outcome, int error = 0) {
  read.outcome = outcome;
  read.error = error;
  if (outcome != FileRead::kRead && outcome != FileRead::kTooLong) {
    read.text.clear();
  }
  return std::move(read);
}

}  // namespace

FileText ReadOpenedFile(int fd, std::size_t most) {
  FileText read;
  struct stat st;
  if (fstat(fd, &st) != 0) return Outcome(read, FileRead::kFailed, errno);
  read.file = IdentityOf(st);
  if (!S_ISREG(st.st_mode)) return Outcome(read, FileRead::kNotRegular);
  std::size_t size = 0;
  // Never asked for more than one byte past the bound: that byte alone tells
  // a file too long.
  while (size <= most) {
    const std::size_t room = most - size;
    const std::size_t want = room < kBlock ? room + 1 : kBlock;
    read.text.resize(size + want);
    const ssize_t got =
        pread(fd, read.text.data() + size, want, static_cast<off_t>(size));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Outcome(read, FileRead::kFailed, errno);
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  read.text.resize(std::min(size, most));
  return Outcome(read, size > most ? FileRead::kTooLong : FileRead::kRead);
}

FileText ReadRegularFile(int folder, const std::string& name, std::size_t most,
                         Links links) {
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                    (links == Links::kRefuse ? O_NOFOLLOW : 0);
  const OwnedFd fd(openat(folder, name.c_str(), flags));
  if (!fd) {
    FileText read;
    return Outcome(
        read, errno == ENOENT ? FileRead::kMissing : FileRead::kFailed, errno);
  }
  return ReadOpenedFile(fd.get(), most);
}
