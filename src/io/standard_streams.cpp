// SPDX-License-Identifier: MIT
#include "io/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "io/owned_fd.h"

namespace {

bool wasClosed[3] = {false, false, false};

}  // namespace

bool StandardStreamWasClosed(int fd) {
  return fd >= 0 && fd <= 2 && wasClosed[fd];
}

bool OpenStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    wasClosed[fd] = true;
    // The lowest free descriptor is the closed one; kept only where it
    // took the closed one's place.
    OwnedFd opened(open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));
    if (opened.get() != fd) return false;
    opened.Release();
  }
  return true;
}
