// SPDX-License-Identifier: MIT
// --compare's reader of a lab's runs.tsv.
#ifndef PRIORITY_LAB_COMPARE_READ_RUNS_H
#define PRIORITY_LAB_COMPARE_READ_RUNS_H

#include <cstddef>
#include <string>

#include "results/compared.h"

// The most runs.tsv may hold: far more than any lab writes.
inline constexpr std::size_t kLongestRunsTable = 64u << 20;
inline constexpr int kMostSetups = 4096;

// Reads DIR/runs.tsv strictly, by its header's names (columns it does not
// know are let be): false with the cause, escaped, in error.
bool ReadLabRuns(const std::string& dir, LabRuns& lab, std::string& error);

#endif
