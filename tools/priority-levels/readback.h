// SPDX-License-Identifier: MIT
// What each level becomes on this system, read back from the system after
// the platform applied it: one file per system says how.
#ifndef PRIORITY_TRACE_LEVELS_READBACK_H
#define PRIORITY_TRACE_LEVELS_READBACK_H

#include <stdint.h>

#include <string>

struct LevelReadBack {
  bool applied = false;
  std::string refusal;  // why the level was not taken, where it was not
  std::string policy;   // the system's name of how the thread is scheduled
  bool hasValue = false;
  int value = 0;        // the nice, the real-time or the base priority
  long weight = -1;     // the fair scheduler's weight; -1 for none
  bool strict = false;  // strict priority: no share by weight
};

// Applies level to the calling thread through the platform, then reads
// back what the system holds for the thread.
LevelReadBack ApplyAndReadBack(int32_t level);

// One line on how the process runs and what it may do, and the class the
// program prints.
std::string ProcessLine();

// One line on what strict priorities do on one processor.
extern const char* const kStrictNote;

#endif
