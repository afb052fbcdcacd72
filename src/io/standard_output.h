// SPDX-License-Identifier: MIT
// The last check of a tool's standard output: a report or table lost to a
// full disk or a closed pipe must not end with success.
#ifndef PRIORITY_TRACE_IO_STANDARD_OUTPUT_H
#define PRIORITY_TRACE_IO_STANDARD_OUTPUT_H

#include <string>

#include "io/messages.h"

// Flushes standard output and checks that all of it was written; false
// where it was not, told as "PROGRAM: write error: CAUSE" (program, by
// default the name SetProgramName gave). The cause is that of the failing
// write: errno is cleared before flushing, so that an earlier call's is
// never shown; "the output was cut" where none is known (an earlier write
// failed). A standard output that was closed when the tool started
// (closedAtStart, as StandardStreamWasClosed tells it) fails with EBADF.
bool StandardOutputFlushed(bool closedAtStart = false,
                           const char* program = ProgramName());

// Writes text on standard output, then flushes and checks it as above, with
// errno cleared before the text is written: a text longer than the stream's
// buffer is written in part already, and that write's cause is the one
// told.
bool PrintAllOf(const std::string& text, const char* program = ProgramName());

#endif
