// SPDX-License-Identifier: MIT
#include "io/owned_fd.h"

#include <errno.h>
#include <unistd.h>

OwnedFd::~OwnedFd() {
  // Where no one asked, the closing's outcome is not told: a descriptor
  // written through is closed with Close, and checked.
  const int saved = errno;
  Close();
  errno = saved;
}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) {
    const int saved = errno;
    Close();
    errno = saved;
    fd_ = other.Release();
  }
  return *this;
}

int OwnedFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool OwnedFd::Close() {
  if (fd_ < 0) return true;
  const int fd = Release();
  return close(fd) == 0 || errno == EINTR;
}
