// SPDX-License-Identifier: MIT
#include "io/standard_output.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace {

// errno is the cause of a failed write, or 0 where none was seen.
bool Checked(bool closedAtStart, const char* program) {
  if (!closedAtStart && fflush(stdout) == 0 && !ferror(stdout)) return true;
  const int cause = closedAtStart ? EBADF : errno;
  fprintf(stderr, "%s: write error: %s\n", program,
          cause != 0 ? strerror(cause) : "the output was cut");
  return false;
}

}  // namespace

bool StandardOutputFlushed(bool closedAtStart, const char* program) {
  errno = 0;
  return Checked(closedAtStart, program);
}

bool PrintAllOf(const std::string& text, const char* program) {
  errno = 0;
  fwrite(text.data(), 1, text.size(), stdout);
  return Checked(false, program);
}
