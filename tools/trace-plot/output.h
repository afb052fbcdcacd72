// SPDX-License-Identifier: MIT
// Where trace-plot's text and picture go, and what it will not overwrite.
#ifndef PRIORITY_TRACE_PLOT_OUTPUT_H
#define PRIORITY_TRACE_PLOT_OUTPUT_H

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// An input as it was opened (fstat of the descriptor read from).
struct InputIdentity {
  std::string name;  // as given; "-" for standard input
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;  // fstat succeeded
};

struct Output {
  int fd = -1;
  std::string name;  // as given; "" for standard output
};

// Opens out ("" for standard output) as the shell's > would, after every input
// has been read: refuses an output that is one of the inputs (compared on the
// opened descriptor, before anything is truncated), never hangs on a FIFO that
// is an input. Returns 0, or the exit status to end with, the cause told on
// standard error.
int OpenOutput(const std::string& out, const std::vector<InputIdentity>& inputs,
               Output& output);

// All of text, or false with the cause told on standard error.
bool WriteOutput(Output& output, std::string_view text);

// Ends the output; false (told) when it could not be completed.
bool CloseOutput(Output& output);

#endif
