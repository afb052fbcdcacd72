// SPDX-License-Identifier: MIT
// Preloaded into a process (or linked into a test), makes every write() of
// more than SHORT_WRITES_MOST bytes put only that many and return their
// count, as a pipe does when a signal comes, a socket when its buffer
// fills or a file at its size limit. Standard error is left alone. At exit
// the number of writes cut is written to the file named by
// SHORT_WRITES_COUNT_FILE, so that a test knows the shim was at work.
#include "short_writes.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<std::size_t> Most{0};
std::atomic<long> Cut{0};

__attribute__((constructor)) void ReadMost() {
  if (const char* most = getenv("SHORT_WRITES_MOST")) {
    Most = strtoul(most, nullptr, 10);
  }
}

__attribute__((destructor)) void WriteCount() {
  const char* path = getenv("SHORT_WRITES_COUNT_FILE");
  if (path == nullptr) return;
  if (FILE* file = fopen(path, "w")) {
    fprintf(file, "%ld\n", Cut.load());
    fclose(file);
  }
}

}  // namespace

extern "C" {

void CutWritesTo(std::size_t most) { Most = most; }

long WritesCut() { return Cut.load(); }

ssize_t write(int fd, const void* data, size_t size) {
  const std::size_t most = Most.load();
  if (most != 0 && size > most && fd != STDERR_FILENO) {
    size = most;
    ++Cut;
  }
  return syscall(SYS_write, fd, data, size);
}

}  // extern "C"
