// SPDX-License-Identifier: MIT
#include "results/compared.h"

#include <algorithm>
#include <unordered_map>

#include "plot/figures.h"
#include "stats/two_groups.h"
#include "tally/tally.h"

namespace {

std::int64_t MedianOf(const std::vector<std::int64_t>& tallies) {
  return SpreadOf(tallies).median;
}

std::vector<double> Values(const std::vector<std::int64_t>& tallies) {
  return std::vector<double>(tallies.begin(), tallies.end());
}

// The word of an adjusted p, up where B's side is the greater.
Verdict VerdictOf(double adjusted, bool up) {
  if (!(adjusted < kChangeLevel)) return Verdict::kNoChange;
  return up ? Verdict::kBHigher : Verdict::kBLower;
}

// The least two-sided p of Mann-Whitney's exact test for n against m runs:
// the two orderings with every run of one above every run of the other.
double LeastRankP(int n, int m) {
  if (n == 0 || m == 0) return 1;
  return std::min(1.0, 2 * MannWhitneyCdf(0, n, m));
}

}  // namespace

const char* VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::kNoChange:
      return "no change";
    case Verdict::kBHigher:
      return "B higher";
    case Verdict::kBLower:
      return "B lower";
    case Verdict::kNotCompared:
      break;
  }
  return "-";
}

LevelComparison CompareLevel(const ComparedSetup& a, const ComparedSetup& b,
                             int rank) {
  LevelComparison level;
  level.any = a.read > 0 && b.read > 0;
  if (!level.any) return level;
  level.medianA = MedianOf(a.tallies[rank]);
  level.medianB = MedianOf(b.tallies[rank]);
  level.difference = level.medianB - level.medianA;
  level.hasPercent = level.medianA != 0;
  if (level.hasPercent) {
    level.percent = 100.0 * static_cast<double>(level.difference) /
                    static_cast<double>(level.medianA);
  }
  level.shift = HodgesLehmann(Values(b.tallies[rank]), Values(a.tallies[rank]));
  level.test = MannWhitney(Values(b.tallies[rank]), Values(a.tallies[rank]));
  level.adjusted = level.test.p;
  level.verdict = Verdict::kNoChange;
  return level;
}

RoseComparison CompareRose(const ComparedSetup& a, const ComparedSetup& b) {
  RoseComparison rose;
  rose.any = a.read > 0 && b.read > 0;
  if (!rose.any) return rose;
  rose.a = static_cast<double>(a.rose) / a.read;
  rose.b = static_cast<double>(b.rose) / b.read;
  rose.difference = NewcombeDifference(b.rose, b.read, a.rose, a.read);
  rose.p = FisherExactP(b.rose, b.read, a.rose, a.read);
  rose.adjusted = rose.p;
  rose.verdict = Verdict::kNoChange;
  return rose;
}

SetupPair PairOf(const ComparedSetup& a, const ComparedSetup& b) {
  std::vector<SetupPair> alone = {SetupPair{&a, &b, {}, CompareRose(a, b)}};
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    alone[0].levels[rank] = CompareLevel(a, b, rank);
  }
  AdjustAcross(alone);
  return alone[0];
}

TestFamilies FamiliesOf(const std::vector<SetupPair>& pairs) {
  TestFamilies families;
  for (const SetupPair& pair : pairs) {
    families.rose += pair.rose.any;
    for (const LevelComparison& level : pair.levels)
      families.levels += level.any;
  }
  return families;
}

TestFamilies AdjustAcross(std::vector<SetupPair>& pairs) {
  std::vector<double> levelP, roseP;
  for (const SetupPair& pair : pairs) {
    if (pair.rose.any) roseP.push_back(pair.rose.p);
    for (const LevelComparison& level : pair.levels) {
      if (level.any) levelP.push_back(level.test.p);
    }
  }
  const std::vector<double> levelHolm = HolmAdjusted(levelP);
  const std::vector<double> roseHolm = HolmAdjusted(roseP);
  std::size_t atLevel = 0, atRose = 0;
  for (SetupPair& pair : pairs) {
    if (pair.rose.any) {
      pair.rose.adjusted = roseHolm[atRose++];
      pair.rose.verdict =
          VerdictOf(pair.rose.adjusted, pair.rose.b > pair.rose.a);
    }
    for (LevelComparison& level : pair.levels) {
      if (!level.any) continue;
      level.adjusted = levelHolm[atLevel++];
      // U counts the pairs with B's run above A's: above half of them, B
      // is the higher.
      const double half = static_cast<double>(pair.a->read) * pair.b->read / 2;
      level.verdict = VerdictOf(level.adjusted, level.test.u > half);
    }
  }
  return {static_cast<int>(levelP.size()), static_cast<int>(roseP.size())};
}

TooFewRuns RunsTooFew(const std::vector<SetupPair>& pairs) {
  TooFewRuns few;
  const int tests = FamiliesOf(pairs).levels;
  if (tests == 0) return few;
  double least = 1;
  for (const SetupPair& pair : pairs) {
    if (pair.levels[0].any) {
      least = std::min(least, LeastRankP(pair.a->read, pair.b->read));
    }
  }
  // Holm's first step multiplies the least p by the number of tests.
  if (least * tests < kChangeLevel) return few;
  few.least = least;
  few.runsNeeded = 1;
  while (few.runsNeeded < kMostRunsSuggested &&
         LeastRankP(few.runsNeeded, few.runsNeeded) * tests >= kChangeLevel) {
    ++few.runsNeeded;
  }
  return few;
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
  AdjustAcross(pairs);
  return pairs;
}
