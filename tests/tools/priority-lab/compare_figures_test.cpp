// SPDX-License-Identifier: MIT
// --compare's figures, on set-ups made up here: which set-ups are paired,
// a level compared only where both labs read runs, "rose strictly" with an
// interval that holds the computed one, the interval's level "about" where
// it is the normal approximation's, and the figure's lanes on a scale of
// at least 5 % either side of both labs' median; and, through the lab, a run
// whose tallies tie counted as not rising.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "export/cells.h"
#include "export/comparison.h"
#include "folder.h"
#include "results/compared.h"
#include "results/setup_result.h"
#include "stats/stats.h"
#include "stats/two_groups.h"
#include "subprocess.h"
#include "support/runs_fixture.h"

namespace {

// A set-up of these tallies (level order), every run read.
ComparedSetup SetupOf(
    const std::string& name,
    const std::vector<std::array<std::int64_t, kLevels>>& runs) {
  ComparedSetup setup;
  setup.name = name;
  for (const auto& tallies : runs) {
    ++setup.runs;
    ++setup.read;
    for (int rank = 0; rank < kLevels; ++rank) {
      setup.tallies[rank].push_back(tallies[rank]);
    }
  }
  return setup;
}

ComparedSetup Named(const std::string& name) {
  return SetupOf(name, {{1, 2, 3, 4, 5, 6, 7}});
}

LabRuns LabOf(const std::string& dir, std::vector<ComparedSetup> setups) {
  LabRuns lab;
  lab.dir = dir;
  lab.setups = std::move(setups);
  return lab;
}

struct PairCase {
  const char* name;
  std::vector<std::string> a, b;   // the set-ups' names
  std::vector<std::string> pairs;  // "A's|B's", in the order compared
  bool eachWithEach;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class Pairing : public ::testing::TestWithParam<PairCase> {};

TEST_P(Pairing, PairsByNameElseEachWithEachUpToSixteen) {
  const PairCase& c = GetParam();
  std::vector<ComparedSetup> a, b;
  for (const std::string& name : c.a) a.push_back(Named(name));
  for (const std::string& name : c.b) b.push_back(Named(name));
  const LabRuns labA = LabOf("A", a), labB = LabOf("B", b);
  bool eachWithEach = !c.eachWithEach;
  std::vector<std::string> pairs;
  for (const SetupPair& pair : PairSetups(labA, labB, eachWithEach)) {
    pairs.push_back(pair.a->name + "|" + pair.b->name);
  }
  EXPECT_EQ(pairs, c.pairs);
  EXPECT_EQ(eachWithEach, c.eachWithEach);
}

std::vector<std::string> Numbered(const std::string& stem, int count) {
  std::vector<std::string> names;
  for (int at = 1; at <= count; ++at) {
    names.push_back(stem + std::to_string(at));
  }
  return names;
}

std::vector<std::string> EachAgainst(const std::vector<std::string>& names,
                                     const std::string& other) {
  std::vector<std::string> pairs;
  for (const std::string& name : names) pairs.push_back(name + "|" + other);
  return pairs;
}

INSTANTIATE_TEST_SUITE_P(
    Names, Pairing,
    ::testing::Values(
        PairCase{"OneNameInBothAloneIsCompared",
                 {"p1", "p2"},
                 {"p2", "p3"},
                 {"p2|p2"},
                 false},
        PairCase{"NamesInBothInAsOrder",
                 {"p1", "p2", "p3"},
                 {"p3", "p4", "p1"},
                 {"p1|p1", "p3|p3"},
                 false},
        PairCase{
            "NoNameInBoth", {"p1", "p2"}, {"q1"}, {"p1|q1", "p2|q1"}, true},
        PairCase{"SixteenEachWithEach",
                 Numbered("p", 16),
                 {"q1"},
                 EachAgainst(Numbered("p", 16), "q1"),
                 true},
        PairCase{"SeventeenAreTooMany", Numbered("p", 17), {"q1"}, {}, false}),
    CaseName());

// The lines of the comparison's block of one pair, from its title to the
// next empty line.
std::string BlockOf(const std::string& text, const std::string& title) {
  const std::size_t from = text.find("\n" + title + "\n");
  if (from == std::string::npos) return "";
  return text.substr(from + 1, text.find("\n\n", from + 1) - from - 1);
}

const std::array<std::int64_t, kLevels> kRun1 = {134,   2692,  4247, 6722,
                                                 10351, 16303, 25086};
const std::array<std::int64_t, kLevels> kRun2 = {143,   2748,  4257, 6635,
                                                 10375, 16227, 25150};

struct ReadCase {
  const char* name;
  bool readA, readB;  // its two runs read, else both failed
  bool compared;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class LevelsCompared : public ::testing::TestWithParam<ReadCase> {};

// A set-up whose runs all failed has no tallies: none of its levels is
// compared, and the figure draws no medians and no difference for it.
TEST_P(LevelsCompared, OnlyWhereBothLabsReadRuns) {
  const ReadCase& c = GetParam();
  std::vector<std::array<std::int64_t, kLevels>> runs = {kRun1, kRun2};
  ComparedSetup a = SetupOf("p1", c.readA ? runs : decltype(runs){});
  ComparedSetup b = SetupOf("p1", c.readB ? runs : decltype(runs){});
  for (ComparedSetup* failing : {&a, &b}) {
    if (failing->read == 0) failing->runs = failing->failed = 2;
  }
  for (int rank = 0; rank < kLevels; ++rank) {
    EXPECT_EQ(CompareLevel(a, b, rank).any, c.compared) << rank;
  }
  const LabRuns labA = LabOf("A", {a}), labB = LabOf("B", {b});
  const std::vector<SetupPair> pairs = {PairOf(labA.setups[0], labB.setups[0])};
  const std::string block =
      BlockOf(CompareText(labA, labB, pairs, false), "p1");
  ASSERT_NE(block, "");
  std::size_t none = 0;
  for (std::size_t at = block.find("no runs read in one of them");
       at != std::string::npos;
       at = block.find("no runs read in one of them", at + 1)) {
    ++none;
  }
  EXPECT_EQ(none, c.compared ? 0u : static_cast<std::size_t>(kLevels)) << block;
  const std::string svg = CompareSvg(labA, labB, pairs);
  EXPECT_EQ(svg.find("stroke-width=\"2\"") != std::string::npos, c.compared);
  EXPECT_EQ(svg.find(", p ") != std::string::npos, c.compared);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LevelsCompared,
    ::testing::Values(ReadCase{"Both", true, true, true},
                      ReadCase{"OnlyA", true, false, false},
                      ReadCase{"OnlyB", false, true, false},
                      ReadCase{"Neither", false, false, false}),
    CaseName());

// "k/n L-H%": the whole per cents around the computed interval, L at or
// below its low end and H at or above its high end, neither a point past
// them: for every k of every n up to 60.
TEST(RoseText, HoldsTheComputedIntervalToAPoint) {
  for (int n = 1; n <= 60; ++n) {
    for (int k = 0; k <= n; ++k) {
      const Interval computed = ClopperPearsonInterval(k, n);
      const std::string text = RoseText(k, n);
      int shownK = -1, shownN = -1, low = -1, high = -1;
      char percent = 0;
      ASSERT_EQ(std::sscanf(text.c_str(), "%d/%d %d-%d%c", &shownK, &shownN,
                            &low, &high, &percent),
                5)
          << text;
      SCOPED_TRACE(text);
      EXPECT_EQ(shownK, k);
      EXPECT_EQ(shownN, n);
      EXPECT_EQ(percent, '%');
      EXPECT_LE(low, computed.low * 100 + 1e-9);
      EXPECT_GT(low, computed.low * 100 - 1);
      EXPECT_GE(high, computed.high * 100 - 1e-9);
      EXPECT_LT(high, computed.high * 100 + 1);
    }
  }
  EXPECT_EQ(RoseText(0, 0), "0/0");
}

// count runs, the level of rank R making base (R + 1) + step K entries
// in run K: no two alike.
std::vector<std::array<std::int64_t, kLevels>> Runs(int count,
                                                    std::int64_t base,
                                                    std::int64_t step) {
  std::vector<std::array<std::int64_t, kLevels>> runs;
  for (int at = 0; at < count; ++at) {
    std::array<std::int64_t, kLevels> tallies;
    for (int rank = 0; rank < kLevels; ++rank) {
      tallies[rank] = base * (rank + 1) + step * at;
    }
    runs.push_back(tallies);
  }
  return runs;
}

struct SizeCase {
  const char* name;
  int a, b;  // runs in each
  bool about;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class IntervalLevel : public ::testing::TestWithParam<SizeCase> {};

// The level of B - A's interval is the exact distribution's wherever its
// table is no dearer than 49 against 49, else the normal approximation's,
// and said "about" in the text and the figure alike.
TEST_P(IntervalLevel, IsAboutWhereItIsTheApproximations) {
  const SizeCase& c = GetParam();
  const LabRuns a = LabOf("A", {SetupOf("p1", Runs(c.a, 100, 7))});
  const LabRuns b = LabOf("B", {SetupOf("p1", Runs(c.b, 103, 7))});
  const std::vector<SetupPair> pairs = {PairOf(a.setups[0], b.setups[0])};
  const std::string block = BlockOf(CompareText(a, b, pairs, false), "p1");
  const Shift shift =
      HodgesLehmann(std::vector<double>(b.setups[0].tallies[3].begin(),
                                        b.setups[0].tallies[3].end()),
                    std::vector<double>(a.setups[0].tallies[3].begin(),
                                        a.setups[0].tallies[3].end()));
  EXPECT_EQ(shift.interval.approximate, c.about);
  char level[64];
  std::snprintf(level, sizeof level, "holds the true shift with %s%.1f%% (%s)",
                c.about ? "about " : "", shift.interval.coverage * 100,
                c.about ? "normal approximation" : "exact");
  std::stringstream lines(block);
  int rows = 0, levels = 0;
  for (std::string line; std::getline(lines, line);) {
    rows += line.rfind("  NORMAL ", 0) == 0;
    levels += line.find(level) != std::string::npos;
  }
  EXPECT_EQ(rows, 1) << block;
  EXPECT_EQ(levels, 1) << level << "\n" << block;
  EXPECT_EQ(block.find("about") != std::string::npos, c.about) << block;
  const std::string svg = CompareSvg(a, b, pairs);
  EXPECT_EQ(svg.find("] about ") != std::string::npos, c.about);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, IntervalLevel,
    ::testing::Values(SizeCase{"FiveAndFive", 5, 5, false},
                      SizeCase{"OneAgainstFifty", 1, 50, false},
                      SizeCase{"FortyNineEach", 49, 49, false},
                      SizeCase{"FiftyEach", 50, 50, true},
                      SizeCase{"SixtyAgainstFortyNine", 60, 49, true}),
    CaseName());

// A lane of the figure: its line's ends and its runs' marks.
struct Mark {
  double x;
  bool hollow;  // A's
};

struct Lane {
  double left = 0, right = 0;
  std::vector<Mark> marks;
};

double Attribute(const std::string& element, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t at = element.find(key);
  return at == std::string::npos ? -1
                                 : std::stod(element.substr(at + key.size()));
}

std::vector<Lane> LanesOf(const std::string& svg) {
  std::vector<Lane> lanes;
  std::stringstream in(svg);
  for (std::string line; std::getline(in, line);) {
    if (line.find("stroke=\"#ddd\"") != std::string::npos) {
      lanes.push_back({Attribute(line, "x1"), Attribute(line, "x2"), {}});
    } else if (line.rfind("<circle ", 0) == 0 && !lanes.empty()) {
      lanes.back().marks.push_back(
          {Attribute(line, "cx"),
           line.find("fill=\"white\"") != std::string::npos});
    }
  }
  return lanes;
}

struct ScaleCase {
  const char* name;
  std::int64_t baseA, baseB;  // of five runs each, 10 apart (Runs)
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class CompareLanes : public ::testing::TestWithParam<ScaleCase> {};

// Each mark of a lane between the lane's ends, and the lane's scale centred
// on the median of both labs' runs, reaching at least 5 % of it either side
// and past the farthest run: a shift of a tenth of a per cent is not drawn
// as labs wholly apart.
TEST_P(CompareLanes, HoldBothLabsMarksOnAScaleOfAtLeastFivePerCent) {
  const ScaleCase& c = GetParam();
  const LabRuns a = LabOf("A", {SetupOf("p1", Runs(5, c.baseA, 10))});
  const LabRuns b = LabOf("B", {SetupOf("p1", Runs(5, c.baseB, 10))});
  const std::vector<Lane> lanes =
      LanesOf(CompareSvg(a, b, {PairOf(a.setups[0], b.setups[0])}));
  ASSERT_EQ(lanes.size(), static_cast<std::size_t>(kLevels));
  for (int rank = 0; rank < kLevels; ++rank) {
    const Lane& lane = lanes[rank];
    ASSERT_EQ(lane.marks.size(), 10u);
    // The tallies of both, as Runs made them.
    std::vector<double> both;
    for (std::int64_t base : {c.baseA, c.baseB}) {
      for (int at = 0; at < 5; ++at) {
        both.push_back(static_cast<double>(base * (rank + 1) + 10 * at));
      }
    }
    std::sort(both.begin(), both.end());
    const double centre = (both[4] + both[5]) / 2;
    // Pixels per entry, from the lane's width and the marks' places.
    double least = 1e9, greatest = -1e9;
    for (const Mark& mark : lane.marks) {
      EXPECT_GT(mark.x, lane.left) << (mark.hollow ? "A" : "B");
      EXPECT_LT(mark.x, lane.right) << (mark.hollow ? "A" : "B");
      least = std::min(least, mark.x);
      greatest = std::max(greatest, mark.x);
    }
    const double perEntry = (greatest - least) / (both.back() - both.front());
    const double reach = (lane.right - lane.left) / 2 / perEntry;
    EXPECT_GE(reach, centre * 0.05 - 0.5) << rank;
    EXPECT_GE(reach, std::max(both.back() - centre, centre - both.front()))
        << rank;
    // The lane's middle is the pooled median.
    EXPECT_NEAR(least + (centre - both.front()) * perEntry,
                (lane.left + lane.right) / 2, 0.2)
        << rank;
  }
}

INSTANTIATE_TEST_SUITE_P(Labs, CompareLanes,
                         ::testing::Values(ScaleCase{"BAboveA", 100, 300},
                                           ScaleCase{"BBelowA", 300, 100},
                                           ScaleCase{"Overlapping", 100, 102}),
                         CaseName());

// The figure is as wide as its longest text, drawn: a folder's name of 200
// W's at 12 px is 200 x 0.99 x 12 px in DejaVu Sans, as chromium measures
// it, a name of 100 CJK characters 100 x 0.6 x 12 px, and one of 100 bytes
// that start no character, each drawn as U+FFFD, 100 x 1.02 x 12 px; the
// text starts 34 px in.
TEST(CompareFigure, IsAsWideAsItsLongestText) {
  struct Case {
    std::string dir;
    double drawn;
  };
  std::string cjk;
  for (int at = 0; at < 100; ++at) cjk += "\xe6\xbc\xa2";
  for (const Case& c :
       {Case{std::string(200, 'W'), 200 * 0.99 * 12}, Case{cjk, 100 * 0.6 * 12},
        Case{std::string(100, '\x80'), 100 * 1.02 * 12}}) {
    const LabRuns a = LabOf(c.dir, {SetupOf("p1", Runs(5, 100, 7))});
    const LabRuns b = LabOf("B", {SetupOf("p1", Runs(5, 103, 7))});
    const std::string svg =
        CompareSvg(a, b, {PairOf(a.setups[0], b.setups[0])});
    const std::size_t at = svg.find("<svg ");
    ASSERT_NE(at, std::string::npos);
    const double width = Attribute(svg.substr(at), "width");
    EXPECT_GE(width, 34 + c.drawn) << c.dir;
    EXPECT_NE(svg.find("viewBox=\"0 0 " +
                       std::to_string(static_cast<int>(width)) + " "),
              std::string::npos);
  }
}

// "rose strictly"'s difference as the text prints it, in whole points,
// holds Newcombe's interval as computed: low at or below it, high at or
// above, neither a point past; for every count of every lab up to 12 runs.
TEST(RoseDifference, HoldsTheComputedIntervalToAPoint) {
  for (int n = 1; n <= 12; ++n) {
    for (int kA = 0; kA <= n; ++kA) {
      for (int kB = 0; kB <= n; kB += 3) {
        ComparedSetup a = SetupOf("p1", Runs(n, 100, 7));
        ComparedSetup b = SetupOf("p1", Runs(n, 100, 7));
        a.rose = kA;
        b.rose = kB;
        const LabRuns labA = LabOf("A", {a}), labB = LabOf("B", {b});
        const std::string text = CompareText(
            labA, labB, {PairOf(labA.setups[0], labB.setups[0])}, false);
        const std::size_t at = text.find("(95 % interval ");
        ASSERT_NE(at, std::string::npos) << text;
        int low = 0, high = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "(95 %% interval %d to %d)",
                              &low, &high),
                  2)
            << text.substr(at, 40);
        const Interval computed = NewcombeDifference(kB, n, kA, n);
        SCOPED_TRACE(std::to_string(kB) + "/" + std::to_string(n) + " - " +
                     std::to_string(kA) + "/" + std::to_string(n));
        EXPECT_LE(low, computed.low * 100 + 1e-9);
        EXPECT_GT(low, computed.low * 100 - 1);
        EXPECT_GE(high, computed.high * 100 - 1e-9);
        EXPECT_LT(high, computed.high * 100 + 1);
      }
    }
  }
}

// Every line of the text fits the 99 columns the manual promises the
// lab's tables, for tallies of up to five figures (a run log holds
// LOG_LIMIT = 65535 entries) and shifts as wide.
TEST(CompareText, FitsNinetyNineColumns) {
  for (const std::int64_t base : {100, 1000, 9000}) {
    const LabRuns a = LabOf(
        "A", {SetupOf("p1-nice0-other-root", Runs(7, base, base / 50 + 1))});
    const LabRuns b = LabOf("B", {SetupOf("p1-nice0-other-root",
                                          Runs(7, base / 3, base / 40 + 1))});
    const std::string text =
        CompareText(a, b, {PairOf(a.setups[0], b.setups[0])}, false);
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 99u) << base << ": " << line;
    }
  }
}

struct FewCase {
  const char* name;
  int runs, pairs;
  const char* note;  // empty: none
};

void PrintTo(const FewCase& c, std::ostream* os) { *os << c.name; }

class TooFew : public ::testing::TestWithParam<FewCase> {};

// Where no level could be found changed however far apart the runs, the
// text says so and names the runs that would do: Holm's first step asks
// the least p, 2 / C(2n, n), to be below 0.05 over the number of tests.
TEST_P(TooFew, SaysWhereNoLevelCanBeFoundChanged) {
  const FewCase& c = GetParam();
  std::vector<ComparedSetup> a, b;
  for (int at = 1; at <= c.pairs; ++at) {
    a.push_back(SetupOf("p" + std::to_string(at), Runs(c.runs, 100, 7)));
    b.push_back(SetupOf("p" + std::to_string(at), Runs(c.runs, 300, 7)));
  }
  const LabRuns labA = LabOf("A", a), labB = LabOf("B", b);
  bool eachWithEach = false;
  const std::string text =
      CompareText(labA, labB, PairSetups(labA, labB, eachWithEach), false);
  const std::size_t at = text.find("too few runs to find any level changed");
  if (std::string(c.note).empty()) {
    EXPECT_EQ(at, std::string::npos) << text;
    EXPECT_NE(text.find("  B higher\n"), std::string::npos) << text;
  } else {
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find(c.note), std::string::npos) << text;
    EXPECT_EQ(text.find("  B higher\n"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, TooFew,
                         ::testing::Values(
                             // 2/252 x 7 = 0.056
                             FewCase{"FiveAgainstFive", 5, 1,
                                     "labs of 6 runs or more can (-n 6)"},
                             // 2/924 x 7 = 0.015
                             FewCase{"SixAgainstSix", 6, 1, ""},
                             // 2/924 x 28 = 0.061, 2/3432 x 28 = 0.016
                             FewCase{"SixAgainstSixInFourPairs", 6, 4,
                                     "labs of 7 runs or more can (-n 7)"},
                             // 2/20 x 7 = 0.7; 2/252 x 7 is still too much
                             FewCase{"ThreeAgainstThree", 3, 1,
                                     "labs of 6 runs or more can (-n 6)"}),
                         CaseName());

// Through the lab: of five runs, one whose NORMAL ties BELOW_NORMAL did not
// rise strictly; the lab's own runs.tsv says so, and --compare counts it so.
TEST(CompareRose, ATieIsNotRising) {
  Folder folder;
  FixtureSetup setup = {0, "root", {}};
  for (int run = 0; run < 5; ++run) {
    std::array<std::int64_t, kLevels> tallies = kRun1;
    for (std::int64_t& tally : tallies) tally += run;
    if (run == 2) tallies[3] = tallies[2];
    setup.runs.push_back(tallies);
  }
  WriteLabFolder(folder / "lab", {setup});
  const RunResult lab =
      RunProgram({PRIORITY_LAB, "--compare", folder / "lab", folder / "lab"});
  ASSERT_EQ(lab.exitCode, 0) << lab.err;
  EXPECT_NE(lab.out.find("rose strictly: A 4/5, B 4/5, difference +0 points"),
            std::string::npos)
      << lab.out;
  EXPECT_NE(lab.out.find("A 4/5,"), std::string::npos) << lab.out;
}

}  // namespace
