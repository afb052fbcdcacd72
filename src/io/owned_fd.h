// SPDX-License-Identifier: MIT
// A descriptor with one owner, closed once when it goes: no path of a tool
// leaks one, and none is closed twice.
#ifndef PRIORITY_TRACE_IO_OWNED_FD_H
#define PRIORITY_TRACE_IO_OWNED_FD_H

class OwnedFd {
 public:
  OwnedFd() = default;
  // Takes fd, which may be below 0 (a failed open): then it holds none.
  explicit OwnedFd(int fd) : fd_(fd < 0 ? -1 : fd) {}
  ~OwnedFd();
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.Release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Gives the descriptor up, to an owner that closes it otherwise.
  int Release();

  // Closes it now: false with errno set where close failed. EINTR counts
  // as closed, as Linux has closed it then; a second close could close
  // another thread's new descriptor.
  bool Close();

 private:
  int fd_ = -1;
};

#endif
