// SPDX-License-Identifier: MIT
#include "app/output.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

void SetUpOutput(void) {
  static char buffer[OUTPUT_BUFFER_SIZE];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

// The cause of the first failed write, or 0. Only the main thread writes
// the report.
static int FirstOutputError;

void NoteOutputFailure(void) {
  if (FirstOutputError == 0 && ferror(stdout)) {
    FirstOutputError = errno != 0 ? errno : EIO;
  }
}

// A report lost to a full disk or a closed output must not end with success.
int FinishOutput(void) {
  errno = 0;
  const bool flushed = fflush(stdout) == 0;
  NoteOutputFailure();
  if (flushed && !ferror(stdout)) {
    return 0;
  }
  fprintf(stderr, "priority-trace: write error: %s\n",
          strerror(FirstOutputError != 0 ? FirstOutputError : EIO));
  return 1;
}
