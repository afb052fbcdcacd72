// SPDX-License-Identifier: MIT
// Where trace-plot's text and picture go, and what it will not overwrite.
#ifndef PRIORITY_TRACE_PLOT_OUTPUT_H
#define PRIORITY_TRACE_PLOT_OUTPUT_H

#include <string>
#include <vector>

// All of text on standard output; a failure is told on standard error.
bool WriteStandardOutput(const std::string& text);

// The picture to out (standard output when empty). A new name, or a regular
// file named directly, is written beside it and renamed over it once whole,
// keeping an existing file's mode and, where it may, its owner; anything else
// that exists (a link, a device, a FIFO) is written into, as the shell's >
// would. A failure is told on standard error.
bool WritePicture(const std::string& out, const std::string& svg);

// The input that out names too, as a regular file (through whatever name or
// link), or an empty string; "-" stands for standard input.
std::string InputThatIsOutput(const std::string& out,
                              const std::vector<std::string>& inputs);

#endif
