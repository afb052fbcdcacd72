// SPDX-License-Identifier: MIT
// Two labs' runs side by side, as --compare reads them from their runs.tsv:
// each set-up's tallies, the set-ups paired, and how each level differs.
#ifndef PRIORITY_LAB_RESULTS_COMPARED_H
#define PRIORITY_LAB_RESULTS_COMPARED_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "experiment/priority_levels.h"
#include "io/file_identity.h"
#include "stats/stats.h"

// A set-up's runs as runs.tsv gives them.
struct ComparedSetup {
  std::string name;
  int runs = 0, read = 0, failed = 0, rose = 0;
  // The tallies of the runs read, in level order (IDLE first).
  std::array<std::vector<std::int64_t>, WORKER_COUNT> tallies;
};

struct LabRuns {
  std::string dir;                    // as given
  std::vector<ComparedSetup> setups;  // in the order of their first rows
  FileIdentity runsFile;              // runs.tsv as it was read
};

inline constexpr std::size_t kMostPairs = 16;

// A level's figures of one pair: medians, B - A with its interval, p.
struct LevelComparison {
  bool any = false;  // both have runs read
  std::int64_t medianA = 0, medianB = 0;
  Shift shift;
  RankTest test;
};

LevelComparison CompareLevel(const ComparedSetup& a, const ComparedSetup& b,
                             int rank);

// The set-ups compared: those of one name in both, in A's order; where no
// name is in both, each of A's with each of B's, up to kMostPairs pairs
// (eachWithEach says so). Each pair's levels are compared once, for the
// text and the figure alike.
struct SetupPair {
  const ComparedSetup* a = nullptr;
  const ComparedSetup* b = nullptr;
  std::array<LevelComparison, WORKER_COUNT> levels;  // by rank
};

// a beside b, their levels compared.
SetupPair PairOf(const ComparedSetup& a, const ComparedSetup& b);

std::vector<SetupPair> PairSetups(const LabRuns& a, const LabRuns& b,
                                  bool& eachWithEach);

#endif
