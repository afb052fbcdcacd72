// SPDX-License-Identifier: MIT
#include "io/spill.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "io/write_all.h"

namespace {

OwnedFd UnnamedFile() {
  const char* folder = getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  OwnedFd fd(open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  // Without O_TMPFILE: a unique name, removed at once.
  std::string name = std::string(folder) + "/trace-plot-XXXXXX";
  fd = OwnedFd(mkostemp(name.data(), O_CLOEXEC));
  if (fd) unlink(name.c_str());
  return fd;
}

}  // namespace

Spill::Spill(std::size_t inMemory) : inMemory_(inMemory) {}

bool Spill::Add(std::string_view bytes) {
  if (!file_ && !triedFile_ && held_.size() + bytes.size() > inMemory_) {
    // Where no file can be made, memory holds it all, as it would without
    // a bound.
    triedFile_ = true;
    file_ = UnnamedFile();
    if (file_) {
      if (!WriteAll(file_.get(), held_)) return false;
      std::string().swap(held_);
    }
  }
  if (!file_) {
    held_.append(bytes);
    return true;
  }
  return WriteAll(file_.get(), bytes);
}

long Spill::Read(char* data, std::size_t size) {
  if (!reading_) {
    reading_ = true;
    if (file_ && lseek(file_.get(), 0, SEEK_SET) != 0) return -1;
  }
  if (!file_) {
    const std::size_t given = std::min(size, held_.size() - readAt_);
    std::memcpy(data, held_.data() + readAt_, given);
    readAt_ += given;
    return static_cast<long>(given);
  }
  for (;;) {
    const ssize_t got = read(file_.get(), data, size);
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}
