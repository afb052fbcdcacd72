// SPDX-License-Identifier: MIT
// What a tool gathers before it may write its output, held in a bounded
// amount of memory: past that, in a temporary file that has no name.
#ifndef PRIORITY_TRACE_IO_SPILL_H
#define PRIORITY_TRACE_IO_SPILL_H

#include <cstddef>
#include <string>
#include <string_view>

#include "io/owned_fd.h"

// Bytes added in order, then read back from the start. Up to a limit they
// stay in memory; beyond it they go to an unnamed file (O_TMPFILE, mode 0600)
// in $TMPDIR or /tmp, which vanishes with the descriptor; where no such
// file can be made, in memory all the same.
class Spill {
 public:
  explicit Spill(std::size_t inMemory = 1 << 20);
  Spill(const Spill&) = delete;
  Spill& operator=(const Spill&) = delete;

  // False with errno set when the bytes could not be kept.
  bool Add(std::string_view bytes);
  // Puts the next bytes read back at data, up to size: their count, 0 at the
  // end, below 0 with errno set. The first call reads from the start.
  long Read(char* data, std::size_t size);

 private:
  std::size_t inMemory_;
  std::string held_;
  OwnedFd file_;
  bool triedFile_ = false;
  bool reading_ = false;
  std::size_t readAt_ = 0;
};

#endif
