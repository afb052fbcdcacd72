// SPDX-License-Identifier: MIT
// The scheduler's model of a run, as priority-levels --tsv prints it: the
// share of one processor each level's weight gives it.
#ifndef PRIORITY_TRACE_MODEL_MODEL_H
#define PRIORITY_TRACE_MODEL_MODEL_H

#include <array>
#include <istream>
#include <string>

#include "experiment/priority_levels.h"
#include "model/placement.h"
#include "text/parse_error.h"

struct LevelModel {
  bool hasShare = false;
  double share = 0;     // per cent of one processor
  bool made = false;    // the level's thread was made (not refused)
  PlacedThread thread;  // how the kernel held it, where made
};

// In level order, IDLE first.
using Model = std::array<LevelModel, WORKER_COUNT>;

// Reads the table strictly; false with the first fault in error otherwise.
// A table is refused where priority-levels would never have printed it: a
// value outside its policy's range (or a Windows base priority other than the
// level's in its class), a weight other than the kernel's for the nice value,
// a share on a refused or strict row, or shares that do not add up to 100
// per cent (within 0.1). Lines may end in CR LF.
bool ParseModel(std::istream& in, Model& model, ParseError& error);

#endif
