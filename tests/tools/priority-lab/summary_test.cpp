// SPDX-License-Identifier: MIT
// priority-lab's summary: the table on standard output and summary.tsv,
// checked against runs.tsv and the models beside them, with the stand-in's
// reports made to vary, fail or hold a run far outside the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "model/model.h"
#include "model/prediction.h"
#include "read_file.h"
#include "stats/stats.h"
#include "subprocess.h"
#include "support/lab_expect.h"

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::stringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lower middle of the values, as the lab's figure and table take it.
std::int64_t LowerMiddle(std::vector<std::int64_t> values) {
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

std::string Fixed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

struct SummaryCase {
  const char* name;
  const char* words;  // for the stand-in
  int runs;
  const char* processors;
  const char* outliers;  // summary.tsv's field, the same for every set-up
  int exitCode;
  std::vector<std::string> below;  // lines under each set-up's row
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class LabSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(LabSummary, TableAndTsvGiveWhatTheRunsSay) {
  const SummaryCase& c = GetParam();
  Folder folder, state;
  const std::string dir = folder / "lab";
  RunOptions options;
  options.environment = {std::string("LAB_STAND_IN=") + c.words,
                         "LAB_STAND_IN_STATE=" + state.path()};
  const RunResult lab =
      RunProgram({PRIORITY_LAB, "-n", std::to_string(c.runs), "-o", dir,
                  "--processors", c.processors, "--nice", "10", "--policy",
                  "batch", "--program", LAB_STAND_IN, "--levels", LAB_STAND_IN},
                 options);
  const std::vector<Row> runs = ReadRunsTable(dir + "/runs.tsv");
  ExpectRowsMatchReports(dir, runs);
  const std::vector<Row> setups = ReadRunsTable(dir + "/summary.tsv");
  ASSERT_FALSE(setups.empty()) << lab.out << lab.err;
  const std::vector<std::string> lines = Lines(lab.out);
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 99u) << line;
  }
  EXPECT_NE(lab.out.find("rose strictly: of the runs read, with its "
                         "Clopper-Pearson 95 % interval;"),
            std::string::npos)
      << lab.out;
  const std::array<int, kLevels> byRank = OracleWorkersByRank();
  for (const Row& setup : setups) {
    const std::string name = setup.at("setup");
    SCOPED_TRACE(name);
    EXPECT_EQ(setup.at("account"), OwnAccountName());
    EXPECT_EQ(setup.at("state"), "ran");
    // The runs.tsv rows of this set-up are the oracle.
    std::vector<Row> own;
    for (const Row& run : runs) {
      if (run.at("setup") == name) own.push_back(run);
    }
    ASSERT_EQ(static_cast<int>(own.size()), c.runs);
    int read = 0, failed = 0, rose = 0;
    for (const Row& run : own) {
      read += run.at("IDLE") != "-";
      failed += run.at("fault") != "-";
      rose += run.at("rose_strictly") == "yes";
    }
    EXPECT_EQ(setup.at("runs_read"), std::to_string(read));
    EXPECT_EQ(setup.at("runs_failed"), std::to_string(failed));
    EXPECT_EQ(setup.at("rose_strictly"), std::to_string(rose));
    // The exact interval, as the table's foot names it.
    const Interval rising = ClopperPearsonInterval(rose, read);
    // In per cent, as every share of the lab's tables.
    EXPECT_EQ(setup.at("rose_low"), Fixed("%.2f", 100 * rising.low));
    EXPECT_EQ(setup.at("rose_high"), Fixed("%.2f", 100 * rising.high));
    EXPECT_EQ(setup.at("outliers"), c.outliers);
    // The same counted, a figure to a column: no case has more than one.
    const std::string outliers = c.outliers;
    EXPECT_EQ(setup.at("outlier_runs"), outliers == "-" ? "0" : "1");
    for (int rank = 0; rank < kLevels; ++rank) {
      const std::string level = OracleShortName(byRank[rank]);
      EXPECT_EQ(
          setup.at(level + "_outliers"),
          outliers.find(" " + level + " ") != std::string::npos ? "1" : "0")
          << level;
    }

    const bool one = setup.at("processors") == "1";
    std::ifstream in(dir + "/models/" + name + ".tsv");
    Model model;
    ParseError error;
    ASSERT_TRUE(ParseModel(in, model, error)) << error.message;
    const std::array<double, WORKER_COUNT> predicted = PredictedTallies(model);

    // The row: name, read/failed, k/n, the interval, a median per level;
    // a name too long for its column on a line of its own above the rest.
    auto row =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
          return line == name || line.rfind(name + " ", 0) == 0;
        });
    ASSERT_NE(row, lines.end()) << lab.out;
    std::string text = *row;
    if (text == name) {
      ASSERT_NE(++row, lines.end()) << lab.out;
      text = name + " " + *row;
    }
    const std::vector<std::string> words = Words(text);
    ASSERT_EQ(words.size(), 4u + kLevels) << text;
    // Under it the spread of each level: its least, then its greatest.
    ASSERT_NE(row + 1, lines.end()) << lab.out;
    ASSERT_NE(row + 2, lines.end()) << lab.out;
    const std::vector<std::string> least = Words(*(row + 1));
    const std::vector<std::string> greatest = Words(*(row + 2));
    ASSERT_EQ(least.size(), 1u + kLevels) << *(row + 1);
    ASSERT_EQ(greatest.size(), 1u + kLevels) << *(row + 2);
    EXPECT_EQ(least[0], "least");
    EXPECT_EQ(greatest[0], "greatest");
    EXPECT_EQ(words[1], std::to_string(read) + "/" + std::to_string(failed));
    EXPECT_EQ(words[2], std::to_string(rose) + "/" + std::to_string(read));
    EXPECT_EQ(words[3], Fixed("%.0f", std::floor(rising.low * 100)) + "-" +
                            Fixed("%.0f", std::ceil(rising.high * 100)) + "%");
    for (int rank = 0; rank < kLevels; ++rank) {
      const std::string level = OracleShortName(byRank[rank]);
      SCOPED_TRACE(level);
      std::vector<std::int64_t> tallies;
      std::vector<double> values;
      for (const Row& run : own) {
        if (run.at(level) == "-") continue;
        tallies.push_back(std::stoll(run.at(level)));
        values.push_back(static_cast<double>(tallies.back()));
      }
      const std::string median = std::to_string(LowerMiddle(tallies));
      ASSERT_FALSE(tallies.empty());
      EXPECT_EQ(least[1 + rank], std::to_string(*std::min_element(
                                     tallies.begin(), tallies.end())));
      EXPECT_EQ(greatest[1 + rank], std::to_string(*std::max_element(
                                        tallies.begin(), tallies.end())));
      EXPECT_EQ(setup.at(level + "_median"), median);
      EXPECT_EQ(words[4 + rank], median);
      const Interval interval = MedianInterval(values);
      EXPECT_EQ(setup.at(level + "_low"), Fixed("%.0f", interval.low));
      EXPECT_EQ(setup.at(level + "_high"), Fixed("%.0f", interval.high));
      EXPECT_EQ(setup.at("median_coverage"),
                Fixed("%.2f", 100 * interval.coverage));
      // The one-processor model on one processor only; IDLE's prediction
      // stands beside its median, never as a deviation.
      EXPECT_EQ(setup.at(level + "_predicted"),
                one ? Fixed("%.1f", predicted[rank]) : "-");
      EXPECT_EQ(setup.at(level + "_deviation") == "-", rank == 0 || !one);
    }
    const auto next = row + 3;
    const bool weights =
        next != lines.end() && next->rfind("  by the weights", 0) == 0;
    EXPECT_EQ(weights, one) << lab.out;
    if (weights) {
      const std::vector<std::string> prediction = Words(*next);
      ASSERT_EQ(prediction.size(), 3u + kLevels) << *next;
      for (int rank = 0; rank < kLevels; ++rank) {
        EXPECT_EQ(prediction[3 + rank], Fixed("%.0f", predicted[rank]));
      }
    }
    // What is named below the row, before the next row.
    std::string under;
    for (auto at = next + weights; at != lines.end() && at->rfind("  ", 0) == 0;
         ++at) {
      under += *at + "\n";
    }
    for (const std::string& expected : c.below) {
      std::string text = expected;
      for (std::size_t at; (at = text.find("SETUP")) != std::string::npos;) {
        text.replace(at, 5, name);
      }
      EXPECT_NE(under.find(text), std::string::npos) << under;
    }
    if (c.below.empty()) {
      EXPECT_EQ(under, "");
    }
  }
  // The figure marks each run the table names far outside, and no other.
  const std::string svg = ReadFile(dir + "/summary.svg");
  std::size_t marks = 0;
  for (std::size_t at = svg.find("class=\"outlier\""); at != std::string::npos;
       at = svg.find("class=\"outlier\"", at + 1)) {
    ++marks;
  }
  EXPECT_EQ(marks, std::string(c.outliers) == "-" ? 0u : 1u);
  EXPECT_EQ(lab.exitCode, c.exitCode) << lab.out << lab.err;
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, LabSummary,
    ::testing::Values(
        SummaryCase{"OneAndTwoProcessors", "", 3, "1,2", "-", 0, {}},
        SummaryCase{"SpreadOfNine", "vary", 9, "1", "-", 0, {}},
        SummaryCase{"OneRunFarOutside",
                    "vary,far-at=3",
                    7,
                    "1",
                    "run 3 BELOW_NORMAL 1000",
                    0,
                    {"  far outside the others (3 IQR): run 3 BELOW_NORMAL "
                     "1000"}},
        SummaryCase{"OneRunFails",
                    "vary,fail-at=2",
                    4,
                    "1",
                    "-",
                    1,
                    {"  failed: reports/SETUP-2.txt: exit status 3\n"
                     "    its standard error in reports/SETUP-2.stderr\n"}}),
    CaseName());

// A set-up that cannot be taken is a line below the table and a row of
// summary.tsv that says so.
TEST(LabSummary, NamesASkippedSetupInBoth) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  RunOptions options;
  options.environment = {"LAB_STAND_IN=", "LAB_STAND_IN_STATE=" + state.path()};
  const RunResult lab =
      RunProgram({PRIORITY_LAB, "-n", "2", "-o", dir, "--processors", "1,8192",
                  "--nice", "10", "--policy", "batch", "--program",
                  LAB_STAND_IN, "--levels", LAB_STAND_IN},
                 options);
  EXPECT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::vector<Row> setups = ReadRunsTable(dir + "/summary.tsv");
  ASSERT_EQ(setups.size(), 2u);
  EXPECT_EQ(setups[0].at("state"), "ran");
  EXPECT_EQ(setups[1].at("state"), "skipped");
  EXPECT_EQ(setups[1].at("runs_read"), "0");
  EXPECT_EQ(setups[1].at("rose_low"), "-");
  EXPECT_EQ(setups[1].at("IDLE_median"), "-");
  // The warnings, if any, come last: the line before them names it.
  std::vector<std::string> lines = Lines(lab.out);
  const auto warnings = std::find_if(
      lines.begin(), lines.end(),
      [](const std::string& line) { return line.rfind("warning (", 0) == 0; });
  lines.erase(warnings, lines.end());
  ASSERT_FALSE(lines.empty());
  // The line that says so, wrapped to the table's width: joined again.
  while (lines.size() > 1 && lines.back().rfind("    ", 0) == 0) {
    const std::string rest = lines.back().substr(4);
    lines.pop_back();
    lines.back() += " " + rest;
  }
  EXPECT_NE(lines.back().find("processors 8192 (-), nice 10, policy batch, "
                              "account " +
                              OwnAccount() + ": skipped: "),
            std::string::npos)
      << lab.out;
}

}  // namespace
