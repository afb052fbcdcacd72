// SPDX-License-Identifier: MIT
#include "io/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "io/standard_streams.h"

namespace {

OutputFile Failed(int error) {
  OutputFile output;
  output.outcome = OutputOpened::kFailed;
  output.error = error;
  return output;
}

OutputFile IsInput(std::size_t input, bool addsToInput) {
  OutputFile output;
  output.outcome = OutputOpened::kIsInput;
  output.input = input;
  output.addsToInput = addsToInput;
  return output;
}

// The input that target is, as its place among the inputs, or -1. A terminal
// or another character device may be read and written at once: writing
// destroys nothing that was read.
long InputThatIs(const struct stat& target,
                 const std::vector<FileIdentity>& inputs) {
  if (S_ISCHR(target.st_mode)) return -1;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (IsSameFile(target, inputs[i])) return static_cast<long>(i);
  }
  return -1;
}

// A FIFO without a reader yet (or a socket, or a device without its driver).
// What it is comes from a descriptor that opens nothing, so that a FIFO that
// is an input is refused at once instead of waited on; any other is then
// opened through that descriptor, which is what was checked, and waited on
// for its reader as the shell would.
OwnedFd OpenWithoutReader(const std::string& path,
                          const std::vector<FileIdentity>& inputs,
                          long& clash) {
  const OwnedFd opened(open(path.c_str(), O_PATH | O_CLOEXEC));
  if (!opened) return OwnedFd();
  struct stat target;
  if (fstat(opened.get(), &target) != 0) return OwnedFd();
  clash = InputThatIs(target, inputs);
  if (clash >= 0) return OwnedFd();
  const std::string self = "/proc/self/fd/" + std::to_string(opened.get());
  OwnedFd fd(open(self.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  // Without /proc, by the name again; what it opened is checked after.
  if (!fd && errno == ENOENT && access("/proc/self/fd", F_OK) != 0) {
    fd = OwnedFd(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  }
  return fd;
}

}  // namespace

OutputFile OpenOutputFile(const std::string& path,
                          const std::vector<FileIdentity>& inputs) {
  if (path.empty() && StandardStreamWasClosed(STDOUT_FILENO)) {
    return Failed(EBADF);
  }
  OwnedFd file;
  if (!path.empty()) {
    // Not cut yet: that waits until it is known to be no input. Without a
    // reader, a FIFO answers at once rather than blocking.
    file = OwnedFd(open(path.c_str(),
                        O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                        0666));
    if (!file && errno == ENXIO) {
      long clash = -1;
      file = OpenWithoutReader(path, inputs, clash);
      if (clash >= 0) return IsInput(static_cast<std::size_t>(clash), true);
    }
    if (!file) return Failed(errno);
  }
  const int fd = path.empty() ? STDOUT_FILENO : file.get();
  struct stat target;
  if (fstat(fd, &target) != 0) return Failed(errno);
  const long clash = InputThatIs(target, inputs);
  if (clash >= 0) {
    const int flags = fcntl(fd, F_GETFL);
    const bool appended = flags >= 0 && (flags & O_APPEND) != 0;
    return IsInput(static_cast<std::size_t>(clash),
                   S_ISFIFO(target.st_mode) || appended);
  }
  if (file) {
    // Written as the shell writes: waiting for a pipe's reader, from the start
    // of a file cut to nothing.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      return Failed(errno);
    }
    if (S_ISREG(target.st_mode) && ftruncate(fd, 0) != 0) return Failed(errno);
  }
  OutputFile output;
  output.outcome = OutputOpened::kOpened;
  output.fd = fd;
  output.file = std::move(file);
  return output;
}

bool CloseOutputFile(OutputFile& output) {
  const int fd = output.fd;
  output.fd = -1;
  if (output.file) return output.file.Close();
  return close(fd) == 0 || errno == EINTR;
}
