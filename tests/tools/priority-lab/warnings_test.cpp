// SPDX-License-Identifier: MIT
// The lab's warnings, each threshold just under and just over, and the
// lines they are printed in.
#include "results/warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace {

// A quiet lab: six runs, every figure well inside its threshold.
WarningInput Quiet() {
  WarningInput input;
  input.runs = 6;
  input.online = 15;
  input.loadStart.read = true;
  input.loadStart.one = 3;
  input.loadEnd = input.loadStart;
  input.keptBytes = 100000000;
  WarnedSetup setup;
  setup.name = "p2-nice0-other-root";
  setup.cpus = {1, 2};
  setup.conditions.steal = {6, 0.5, 0.9, 0.1};
  setup.conditions.others = {6, 1.0, 2.0, 0.0};
  setup.conditions.own = {6, 98.0, 99.0, 97.0};
  setup.conditions.byCpu = {{1, {6, 0.5, 0.9, 0.1}, {6, 1.0, 2.0, 0.0}},
                            {2, {6, 0.5, 0.9, 0.1}, {6, 1.0, 2.0, 0.0}}};
  setup.speeds = {{1, {60000, 6}}, {2, {61000, 6}}};
  input.setups = {setup};
  return input;
}

struct WarningCase {
  const char* name;
  void (*change)(WarningInput&);
  std::vector<std::string> before;  // ids, in order
  std::vector<std::string> atEnd;
};

const WarningCase kCases[] = {
    {"quiet", [](WarningInput&) {}, {}, {}},
    {"runs_enough", [](WarningInput& in) { in.runs = 6; }, {}, {}},
    {"runs_too_few", [](WarningInput& in) { in.runs = 5; }, {"runs"}, {"runs"}},
    {"load_at_the_processors",
     [](WarningInput& in) { in.loadStart.one = 15; },
     {},
     {}},
    {"load_over_the_processors",
     [](WarningInput& in) { in.loadStart.one = 15.01; },
     {"load"},
     {"load"}},
    {"load_over_at_the_end",
     [](WarningInput& in) { in.loadEnd.one = 15.01; },
     {},
     {"load"}},
    {"load_not_read",
     [](WarningInput& in) {
       in.loadStart = LoadReading();
       in.loadStart.one = 99;
     },
     {},
     {}},
    {"disk_at_the_bound",
     [](WarningInput& in) { in.keptBytes = kMostKeptBytes; },
     {},
     {}},
    {"disk_over_the_bound",
     [](WarningInput& in) { in.keptBytes = kMostKeptBytes + 1; },
     {"disk"},
     {"disk"}},
    {"disk_at_what_is_free",
     [](WarningInput& in) { in.freeBytes = in.keptBytes; },
     {},
     {}},
    {"disk_past_what_is_free",
     [](WarningInput& in) { in.freeBytes = in.keptBytes - 1; },
     {"disk"},
     {"disk"}},
    {"steal_just_under",
     [](WarningInput& in) { in.setups[0].conditions.steal.median = 4.99; },
     {},
     {}},
    {"steal_just_over",
     [](WarningInput& in) { in.setups[0].conditions.steal.median = 5.01; },
     {},
     {"steal"}},
    {"others_just_under",
     [](WarningInput& in) { in.setups[0].conditions.others.median = 4.99; },
     {},
     {}},
    {"others_just_over",
     [](WarningInput& in) { in.setups[0].conditions.others.median = 5.01; },
     {},
     {"others"}},
    {"others_of_no_run",
     [](WarningInput& in) {
       in.setups[0].conditions.others = ShareSummary();
       in.setups[0].conditions.others.median = 50;
     },
     {},
     {}},
    // 10 % apart of the slower, then a little more.
    {"speeds_just_under",
     [](WarningInput& in) { in.setups[0].speeds[2].median = 65999; },
     {},
     {}},
    {"speeds_just_over",
     [](WarningInput& in) { in.setups[0].speeds[2].median = 66001; },
     {},
     {"speeds"}},
    {"speeds_of_one_processor",
     [](WarningInput& in) { in.setups[0].speeds.erase(2); },
     {},
     {}},
    {"everything",
     [](WarningInput& in) {
       in.runs = 1;
       in.loadStart.one = in.loadEnd.one = 40;
       in.keptBytes = 200000000000;
       in.setups[0].conditions.steal.median = 20;
       in.setups[0].conditions.others.median = 20;
       in.setups[0].speeds[2].median = 90000;
     },
     {"runs", "load", "disk"},
     {"runs", "load", "disk", "steal", "others", "speeds"}},
};

std::vector<std::string> Ids(const std::vector<Warning>& warnings) {
  std::vector<std::string> ids;
  for (const Warning& warning : warnings) {
    EXPECT_FALSE(warning.figure.empty()) << warning.id;
    EXPECT_FALSE(warning.where.empty()) << warning.id;
    EXPECT_FALSE(warning.action.empty()) << warning.id;
    ids.push_back(warning.id);
  }
  return ids;
}

// Named in gtest's messages, not dumped as bytes.
void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

class Warnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, JustUnderAndJustOver) {
  WarningInput input = Quiet();
  GetParam().change(input);
  EXPECT_EQ(Ids(WarningsBefore(input)), GetParam().before);
  EXPECT_EQ(Ids(WarningsAtEnd(input)), GetParam().atEnd);
}

INSTANTIATE_TEST_SUITE_P(Cases, Warnings, ::testing::ValuesIn(kCases),
                         CaseName());

const Warning* Find(const std::vector<Warning>& all, const std::string& id) {
  for (const Warning& one : all) {
    if (one.id == id) return &one;
  }
  return nullptr;
}

// Each names its figure, where it was measured and what to do.
TEST(Warnings, NameTheFigureWhereAndWhatToDo) {
  WarningInput input = Quiet();
  input.runs = 5;
  input.loadStart.one = 29.11;
  input.keptBytes = EstimatedKeptBytes(10000, 6, Keep::kAll);
  input.keptPerRun = static_cast<std::uint64_t>(BytesKeptPerRun(Keep::kAll));
  input.setups[0].conditions.others = {6, 24.0, 48.0, 1.0};
  input.setups[0].conditions.byCpu[1].others = {6, 48.0, 50.0, 40.0};
  input.setups[0].conditions.steal = {6, 8.9, 22.1, 5.2};
  input.setups[0].conditions.byCpu[0].steal = {6, 9.0, 22.1, 5.2};
  input.setups[0].speeds = {{1, {60160, 6}}, {2, {75742, 6}}};
  const std::vector<Warning> all = WarningsAtEnd(input);

  const Warning* runs = Find(all, "runs");
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(runs->action, "-n 6 or more");
  const Warning* load = Find(all, "load");
  ASSERT_NE(load, nullptr);
  EXPECT_NE(load->figure.find("29.11 on 15 processors"), std::string::npos)
      << load->figure;
  EXPECT_NE(load->where.find("/proc/loadavg"), std::string::npos);
  const Warning* disk = Find(all, "disk");
  ASSERT_NE(disk, nullptr);
  EXPECT_NE(disk->figure.find("about 216.3 GB"), std::string::npos)
      << disk->figure;
  WarningInput tight = Quiet();
  tight.freeBytes = 40000000;
  const std::vector<Warning> before = WarningsBefore(tight);
  const Warning* full = Find(before, "disk");
  ASSERT_NE(full, nullptr);
  EXPECT_NE(full->figure.find("about 100 MB, more than the 40 MB free"),
            std::string::npos)
      << full->figure;
  const Warning* others = Find(all, "others");
  ASSERT_NE(others, nullptr);
  EXPECT_NE(others->figure.find("24.0 % of p2-nice0-other-root's"),
            std::string::npos)
      << others->figure;
  // The processor that passed, not the one that did not.
  EXPECT_NE(others->figure.find("cpu 2 48.0 %"), std::string::npos)
      << others->figure;
  EXPECT_EQ(others->figure.find("cpu 1 "), std::string::npos) << others->figure;
  EXPECT_NE(others->where.find("/proc/stat on cpus 1-2"), std::string::npos)
      << others->where;
  EXPECT_NE(others->action.find("pin the lab to idle processors"),
            std::string::npos);
  const Warning* steal = Find(all, "steal");
  ASSERT_NE(steal, nullptr);
  EXPECT_NE(steal->figure.find("8.9 %"), std::string::npos) << steal->figure;
  EXPECT_NE(steal->figure.find("greatest 22.1 %"), std::string::npos)
      << steal->figure;
  EXPECT_NE(steal->figure.find("cpu 1 9.0 %"), std::string::npos)
      << steal->figure;
  EXPECT_EQ(steal->figure.find("cpu 2 "), std::string::npos) << steal->figure;
  EXPECT_NE(steal->action.find("host"), std::string::npos);
  const Warning* speeds = Find(all, "speeds");
  ASSERT_NE(speeds, nullptr);
  EXPECT_NE(speeds->figure.find("cpu 1 made 60160 and cpu 2 75742"),
            std::string::npos)
      << speeds->figure;
  EXPECT_NE(speeds->figure.find("25.9 % apart"), std::string::npos)
      << speeds->figure;
}

// A median's 95 % interval needs six runs (coverage 1 - 2^(1-n): 93.75 %
// at five, 96.9 % at six), and each run's report counted at the most it
// keeps: a full report is 3.2 to 3.7 MB, a compressed one well under.
TEST(Warnings, TheLeastRunsAndTheDiskEstimate) {
  EXPECT_EQ(LeastRunsForMedianInterval(), 6);
  const std::uint64_t full =
      static_cast<std::uint64_t>(BytesKeptPerRun(Keep::kAll));
  EXPECT_GT(full, 3200000u);
  EXPECT_LT(full, 3700000u);
  EXPECT_EQ(EstimatedKeptBytes(5, 6, Keep::kAll), 30 * full);
  EXPECT_EQ(EstimatedKeptBytes(0, 6, Keep::kAll), 0u);
  EXPECT_EQ(EstimatedKeptBytes(10000, 6, Keep::kAll), 60000 * full);
  EXPECT_LT(EstimatedKeptBytes(10000, 6, Keep::kGz), 60000 * full / 10);
  EXPECT_EQ(EstimatedKeptBytes(10000, 6, Keep::kTally), 0u);
}

// A load over the processors at both ends is one warning naming both;
// where the set-ups' own processors stayed quiet it says the runs were
// spared it, and where they did not it says what to do.
TEST(Warnings, TheLoadAtBothEndsOnceAndWhatItDid) {
  WarningInput input = Quiet();
  input.runs = 6;
  input.loadStart.one = 22.5;
  input.loadEnd.one = 30;
  std::vector<Warning> all = WarningsAtEnd(input);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].id, "load");
  EXPECT_NE(all[0].figure.find("22.50 at the start and 30.00 at the end on 15 "
                               "processors online (1.50 and 2.00 per "
                               "processor)"),
            std::string::npos)
      << all[0].figure;
  EXPECT_NE(all[0].action.find("spared"), std::string::npos) << all[0].action;
  input.setups[0].conditions.others.median = 20;
  all = WarningsAtEnd(input);
  ASSERT_EQ(all.size(), 2u);
  const Warning* load = Find(all, "load");
  ASSERT_NE(load, nullptr);
  EXPECT_NE(load->action.find("pin the lab to idle processors"),
            std::string::npos)
      << load->action;
}

// Under the table in lines of at most 99 characters, each warning's first
// line marked and the rest indented, the words as the text has them.
TEST(Warnings, PrintedInLinesThatFit) {
  WarningInput input = Quiet();
  input.runs = 2;
  input.setups[0].conditions.others.median = 30;
  const std::vector<Warning> all = WarningsAtEnd(input);
  ASSERT_EQ(all.size(), 2u);
  for (const std::size_t width : {99u, 40u}) {
    const std::vector<std::string> lines = WarningLines(all, width);
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), width) << line;
      if (line.rfind("warning (", 0) == 0) {
        texts.push_back(line);
      } else {
        ASSERT_EQ(line.rfind("  ", 0), 0u) << line;
        ASSERT_FALSE(texts.empty());
        texts.back() += line.substr(1);
      }
    }
    ASSERT_EQ(texts.size(), all.size());
    for (std::size_t at = 0; at < all.size(); ++at) {
      EXPECT_EQ(texts[at], WarningText(all[at]));
    }
  }
  EXPECT_EQ(WarningText(all[0]).rfind("warning (runs): 2 runs per set-up", 0),
            0u);
}

}  // namespace
