// SPDX-License-Identifier: MIT
// Memory set aside at a tool's start, so that running out of memory can
// still be told as "NAME: out of memory" and exit 1. Without it, under a
// limit just large enough to start, the C++ runtime's own spare memory for
// exceptions may be missing, and the first std::bad_alloc ends the process
// in an abort instead of reaching the tool's handler.
#ifndef PRIORITY_TRACE_CLI_OUT_OF_MEMORY_H
#define PRIORITY_TRACE_CLI_OUT_OF_MEMORY_H

namespace cli {

// Sets the memory aside (again, after a failure the tool recovered from)
// and has a failed allocation give it back just before std::bad_alloc is
// thrown. False when not even that much could be had: the tool is out of
// memory already and should say so and end.
bool SetAsideMemoryToTellItsLack();

}  // namespace cli

#endif
