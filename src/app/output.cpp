// SPDX-License-Identifier: MIT
#include "app/output.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

void SetUpOutput(void) {
  static char buffer[OUTPUT_BUFFER_SIZE];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

// A report lost to a full disk or a closed output must not end with success.
int FinishOutput(void) {
  errno = 0;
  const bool flushed = fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !ferror(stdout)) {
    return 0;
  }
  fprintf(stderr, "priority-trace: write error: %s\n",
          strerror(error != 0 ? error : EIO));
  return 1;
}
