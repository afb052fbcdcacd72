// SPDX-License-Identifier: MIT
// The scheduler's model of a run, as priority-levels --tsv prints it: the
// share of one processor each level's weight gives it.
#ifndef PRIORITY_TRACE_PLOT_MODEL_H
#define PRIORITY_TRACE_PLOT_MODEL_H

#include <array>
#include <istream>
#include <string>

#include "report/report_parser.h"

struct LevelModel {
  bool hasShare = false;
  double share = 0;  // per cent of one processor
};

// In level order, IDLE first.
using Model = std::array<LevelModel, WORKER_COUNT>;

// Reads the table strictly; false with the first fault in error otherwise.
bool ParseModel(std::istream& in, Model& model, ParseError& error);

#endif
