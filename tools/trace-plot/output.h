// SPDX-License-Identifier: MIT
// Where trace-plot's text and picture go, and what it will not overwrite.
#ifndef PRIORITY_TRACE_PLOT_OUTPUT_H
#define PRIORITY_TRACE_PLOT_OUTPUT_H

#include <string>
#include <string_view>
#include <vector>

#include "io/file_identity.h"
#include "io/output_file.h"

// What was read, each input as it was opened (fstat of the descriptor read
// from): the names and identities only, none of what they held.
struct Inputs {
  std::vector<FileIdentity> files;
  std::vector<std::size_t> nameEnds;  // in names, the end of each one's name
  std::string names;                  // as given; "-" for standard input
};

// Adds an input; where memory runs short (std::bad_alloc), inputs are left
// as they were.
void AddInput(Inputs& inputs, const std::string& name,
              const FileIdentity& file);

struct Output {
  OutputFile file;
  std::string name;  // as given; "" for standard output
};

// Opens out ("" for standard output) as the shell's > would, after every input
// has been read: refuses an output that is one of the inputs (compared on the
// opened descriptor, before anything is truncated), never hangs on a FIFO that
// is an input. Returns 0, or the exit status to end with, the cause told on
// standard error.
int OpenOutput(const std::string& out, const Inputs& inputs, Output& output);

// All of text, or false with the cause told on standard error.
bool WriteOutput(Output& output, std::string_view text);

// Ends the output; false (told) when it could not be completed.
bool CloseOutput(Output& output);

#endif
