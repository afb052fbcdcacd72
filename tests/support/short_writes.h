// SPDX-License-Identifier: MIT
// The shim of short_writes.cpp as a test that links it sees it.
#ifndef PRIORITY_TRACE_TESTS_SHORT_WRITES_H
#define PRIORITY_TRACE_TESTS_SHORT_WRITES_H

#include <cstddef>

extern "C" {
// From now on every write() of more than most bytes puts only most of them
// (0: writes are left alone).
void CutWritesTo(std::size_t most);
// How many writes were cut so far.
long WritesCut();
}

#endif
