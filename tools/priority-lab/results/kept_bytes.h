// SPDX-License-Identifier: MIT
// What a run leaves on disk under each --keep, for the estimate of a lab's
// size before it starts.
#ifndef PRIORITY_LAB_RESULTS_KEPT_BYTES_H
#define PRIORITY_LAB_RESULTS_KEPT_BYTES_H

#include <cstdint>

#include "setup/options.h"

// The most a kept run's report takes, in bytes: for all, the longest report
// the program can print (a full log of the longest lines); for gz, what the
// most disordered trace compresses to, measured, rounded up; for tally,
// nothing. Its row of runs.tsv, and its standard error where one is kept,
// come on top under every keep.
std::int64_t BytesKeptPerRun(Keep keep);

// The gz figure: a report of levels drawn uniformly at random, the most
// disordered a trace can be, compressed to 58,454 bytes; real reports of
// 1, 2 and 15 processors to 12.6 to 51.7 KB (Linux 6.18, December 2026).
inline constexpr std::int64_t kMostGzipReportBytes = 64 * 1024;

#endif
