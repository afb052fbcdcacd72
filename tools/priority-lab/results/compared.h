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

// What a comparison finds of one figure, at kChangeLevel: no change, or B
// higher or lower than A; nothing where one of them read no runs.
enum class Verdict { kNotCompared, kNoChange, kBHigher, kBLower };

// A difference is found where its Holm-adjusted p is below this.
inline constexpr double kChangeLevel = 0.05;

// "no change", "B higher", "B lower", or "-" where not compared.
const char* VerdictWord(Verdict verdict);

// A level's figures of one pair: the medians and their difference B - A,
// also in per cent of A's; the Hodges-Lehmann shift of B from A with its
// interval; Mann-Whitney's p, that p adjusted across the comparison
// (AdjustAcross), and the verdict of the adjusted p.
struct LevelComparison {
  bool any = false;  // both have runs read
  std::int64_t medianA = 0, medianB = 0;
  std::int64_t difference = 0;  // medianB - medianA
  bool hasPercent = false;      // A's median is not 0
  double percent = 0;           // difference in per cent of medianA
  Shift shift;
  RankTest test;
  double adjusted = 1;
  Verdict verdict = Verdict::kNotCompared;
};

// "Rose strictly" of one pair: the shares of runs read that rose in each,
// their difference B - A with Newcombe's hybrid score interval, Fisher's
// exact p, that p adjusted across the pairs (AdjustAcross) and the verdict.
struct RoseComparison {
  bool any = false;  // both have runs read
  double a = 0, b = 0;
  Interval difference;  // of b - a
  double p = 1;
  double adjusted = 1;
  Verdict verdict = Verdict::kNotCompared;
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
  RoseComparison rose;
};

RoseComparison CompareRose(const ComparedSetup& a, const ComparedSetup& b);

// a beside b, their levels and "rose strictly" compared, adjusted as a
// comparison of this pair alone.
SetupPair PairOf(const ComparedSetup& a, const ComparedSetup& b);

std::vector<SetupPair> PairSetups(const LabRuns& a, const LabRuns& b,
                                  bool& eachWithEach);

// The tests of a comparison held to kChangeLevel together by Holm's method,
// in two families: every level compared of every pair, and apart from
// them every pair's "rose strictly", the question the lab asks first. Each
// adjusted p and verdict set; PairSetups does it for the pairs it makes.
struct TestFamilies {
  int levels = 0, rose = 0;  // tests in each
};

TestFamilies AdjustAcross(std::vector<SetupPair>& pairs);

// How many tests each family of these pairs holds.
TestFamilies FamiliesOf(const std::vector<SetupPair>& pairs);

// Where no level of any pair could be found changed, however far apart
// the labs' runs, for too few runs: the least p the Mann-Whitney test can
// give with the runs of the pair with most (no ties), and the fewest runs
// in each lab that would let it pass Holm's step across the level tests.
// least is 0 where a change can be found.
struct TooFewRuns {
  double least = 0;
  int runsNeeded = 0;
};

// Runs per lab beyond which RunsTooFew looks no further: 5 against 5
// suffice for 6 tests, 6 against 6 for 23, 20 against 20 for billions.
inline constexpr int kMostRunsSuggested = 20;

TooFewRuns RunsTooFew(const std::vector<SetupPair>& pairs);

#endif
