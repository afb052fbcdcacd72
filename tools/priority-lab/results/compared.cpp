// SPDX-License-Identifier: MIT
#include "results/compared.h"

#include <unordered_map>

#include "plot/figures.h"
#include "tally/tally.h"

namespace {

std::int64_t MedianOf(const std::vector<std::int64_t>& tallies) {
  return SpreadOf(tallies).median;
}

std::vector<double> Values(const std::vector<std::int64_t>& tallies) {
  return std::vector<double>(tallies.begin(), tallies.end());
}

}  // namespace

LevelComparison CompareLevel(const ComparedSetup& a, const ComparedSetup& b,
                             int rank) {
  LevelComparison level;
  level.any = a.read > 0 && b.read > 0;
  if (!level.any) return level;
  level.medianA = MedianOf(a.tallies[rank]);
  level.medianB = MedianOf(b.tallies[rank]);
  level.shift = HodgesLehmann(Values(b.tallies[rank]), Values(a.tallies[rank]));
  level.test = MannWhitney(Values(b.tallies[rank]), Values(a.tallies[rank]));
  return level;
}

SetupPair PairOf(const ComparedSetup& a, const ComparedSetup& b) {
  SetupPair pair{&a, &b, {}};
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    pair.levels[rank] = CompareLevel(a, b, rank);
  }
  return pair;
}

std::vector<SetupPair> PairSetups(const LabRuns& a, const LabRuns& b,
                                  bool& eachWithEach) {
  std::vector<SetupPair> pairs;
  // Each lab holds a name once: its reader counts a set-up's rows together.
  std::unordered_map<std::string, const ComparedSetup*> inB;
  for (const ComparedSetup& other : b.setups) inB.emplace(other.name, &other);
  for (const ComparedSetup& setup : a.setups) {
    const auto found = inB.find(setup.name);
    if (found != inB.end()) pairs.push_back(PairOf(setup, *found->second));
  }
  // Nothing of one name: each with each, as few as a reader can take in.
  eachWithEach =
      pairs.empty() && a.setups.size() * b.setups.size() <= kMostPairs;
  for (std::size_t i = 0; eachWithEach && i < a.setups.size(); ++i) {
    for (const ComparedSetup& other : b.setups) {
      pairs.push_back(PairOf(a.setups[i], other));
    }
  }
  return pairs;
}
