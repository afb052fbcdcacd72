// SPDX-License-Identifier: MIT
// --compare's verdict on labs whose answer is known from how their runs
// were made: the same runs, runs shifted within their spread, runs wholly
// apart either way, tied runs, "rose strictly" in all against none, and
// too few runs for any level to be found changed. Read through --tsv by its
// header's names, and the text's figures checked against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/runs_fixture.h"

namespace {

using Runs = std::vector<std::array<std::int64_t, kLevels>>;

const char* const kLevelNames[] = {
    "IDLE",         "LOWEST",  "BELOW_NORMAL", "NORMAL",
    "ABOVE_NORMAL", "HIGHEST", "TIME_CRITICAL"};

// count runs, the level of rank R making 1000 (R + 1) + offset + step K
// entries in run K: rising, and every level's runs step apart.
Runs RunsOf(int count, std::int64_t offset, std::int64_t step) {
  Runs runs;
  for (int at = 0; at < count; ++at) {
    std::array<std::int64_t, kLevels> tallies;
    for (int rank = 0; rank < kLevels; ++rank) {
      tallies[rank] = 1000 * (rank + 1) + offset + step * at;
    }
    runs.push_back(tallies);
  }
  return runs;
}

// The same runs with LOWEST made as many as IDLE: none rises strictly.
Runs NoneRising(Runs runs) {
  for (auto& tallies : runs) tallies[1] = tallies[0];
  return runs;
}

// What a row of a level or of "rose strictly" must say.
struct Expected {
  std::string verdict;
  double p = -1, holm = -1;  // -1: not checked beyond the verdict
  double shift = NAN;        // the estimate, where known
  std::string test;          // empty: not checked
};

struct VerdictCase {
  const char* name;
  Runs a, b;
  Expected level;  // every level alike
  Expected rose;
  std::string note;  // a line the text must hold, if any
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

// 7 against 7 wholly apart: 2 of the C(14, 7) = 3432 orderings are as far
// apart; Holm's first step across the 7 levels times that by 7.
constexpr double kApart7 = 2.0 / 3432;
// Seven runs tied at one value against seven tied at another: the normal
// approximation with the tie correction and the continuity correction,
// sigma = sqrt(49/12 (15 - 672/182)) = 6.7951, z = 24 / sigma = 3.5320,
// p = erfc(z / sqrt 2) = 0.00041248.
constexpr double kTiedApart7 = 0.00041248;

std::vector<VerdictCase> Cases() {
  return {
      VerdictCase{"Identical",
                  RunsOf(7, 0, 10),
                  RunsOf(7, 0, 10),
                  {"no change", 1, 1, 0, "mann_whitney_normal"},
                  {"no change", 1, 1, 0, "fisher_exact"},
                  ""},
      // 15 entries up, within runs 10 apart: the shift is 15 (the median
      // of 15 + 10 (i - j)), and nothing is found.
      VerdictCase{"ShiftedWithinTheSpread",
                  RunsOf(7, 0, 10),
                  RunsOf(7, 15, 10),
                  {"no change", -1, -1, 15, "mann_whitney_exact"},
                  {"no change", 1, 1, 0, "fisher_exact"},
                  ""},
      VerdictCase{"ApartAbove",
                  RunsOf(7, 0, 10),
                  RunsOf(7, 100, 10),
                  {"B higher", kApart7, 7 * kApart7, 100, "mann_whitney_exact"},
                  {"no change", 1, 1, 0, "fisher_exact"},
                  ""},
      VerdictCase{"ApartBelow",
                  RunsOf(7, 100, 10),
                  RunsOf(7, 0, 10),
                  {"B lower", kApart7, 7 * kApart7, -100, "mann_whitney_exact"},
                  {"no change", 1, 1, 0, "fisher_exact"},
                  ""},
      VerdictCase{"TiedApart",
                  RunsOf(7, 0, 0),
                  RunsOf(7, 100, 0),
                  {"B higher", kTiedApart7, 7 * kTiedApart7, 100,
                   "mann_whitney_normal"},
                  {"no change", 1, 1, 0, "fisher_exact"},
                  ""},
      VerdictCase{"TiedAlike",
                  RunsOf(7, 0, 0),
                  RunsOf(7, 0, 0),
                  {"no change", 1, 1, 0, "mann_whitney_normal"},
                  {"no change", 1, 1, 0, "fisher_exact"},
                  ""},
      // All 7 rose in A, none in B: Fisher's p is 2/3432 as above, and
      // "rose strictly" is its own family of one test.
      VerdictCase{"RoseInAllAgainstNone",
                  RunsOf(7, 0, 10),
                  NoneRising(RunsOf(7, 0, 10)),
                  {"", -1, -1, NAN, ""},
                  {"B lower", kApart7, kApart7, -100, "fisher_exact"},
                  ""},
      // 5 against 5 wholly apart: p = 2/252 on every level, which Holm
      // across 7 raises to 14/252, above 0.05; the text says why.
      VerdictCase{
          "FiveAgainstFiveApart",
          RunsOf(5, 0, 10),
          RunsOf(5, 100, 10),
          {"no change", 2.0 / 252, 14.0 / 252, 100, "mann_whitney_exact"},
          {"no change", 1, 1, 0, "fisher_exact"},
          "labs of 6 runs or more can (-n 6)"}};
}

void ExpectRow(const Row& row, const Expected& expected) {
  SCOPED_TRACE(row.at("measure"));
  if (!expected.verdict.empty()) {
    EXPECT_EQ(row.at("verdict"), expected.verdict);
  }
  if (expected.p >= 0) {
    EXPECT_NEAR(std::stod(row.at("p")), expected.p, expected.p * 1e-3 + 1e-9);
  }
  if (expected.holm >= 0) {
    EXPECT_NEAR(std::stod(row.at("p_holm")), expected.holm,
                expected.holm * 1e-3 + 1e-9);
  }
  if (!std::isnan(expected.shift)) {
    EXPECT_DOUBLE_EQ(std::stod(row.at("estimate")), expected.shift);
  }
  if (!expected.test.empty()) {
    EXPECT_EQ(row.at("test"), expected.test);
  }
  // The adjusted p is never below the p it adjusts.
  EXPECT_GE(std::stod(row.at("p_holm")), std::stod(row.at("p")));
}

// A level's line of the text, in its words: the medians, their
// difference and its per cent, the shift and its interval, p (its mark of
// the normal approximation taken off), Holm's p and the verdict.
struct TextRow {
  std::string medianA, medianB, difference, percent, shift, low, high, p, holm,
      verdict;
};

std::map<std::string, TextRow> TextRows(const std::string& out) {
  std::map<std::string, TextRow> rows;
  std::stringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    for (const char* level : kLevelNames) {
      if (line.rfind(std::string("  ") + level + " ", 0) != 0) continue;
      std::stringstream words(line);
      TextRow row;
      std::string name, to;
      words >> name >> row.medianA >> row.medianB >> row.difference >>
          row.percent >> row.shift >> row.low >> to >> row.high >> row.p >>
          row.holm;
      std::getline(words >> std::ws, row.verdict);
      if (!row.p.empty() && row.p.back() == '*') row.p.pop_back();
      if (to == "to") rows[level] = row;
    }
  }
  return rows;
}

// A figure of the table as the text prints it: whole, signed where a
// difference, p to four places.
std::string Whole(const std::string& field, bool sign) {
  char text[32];
  std::snprintf(text, sizeof text, sign ? "%+.0f" : "%.0f",
                std::stod(field) + 0.0);
  return text;
}

std::string FourPlaces(const std::string& field) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", std::stod(field));
  return text;
}

class CompareVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(CompareVerdict, IsTheKnownAnswer) {
  const VerdictCase& c = GetParam();
  Folder folder;
  WriteLabFolder(folder / "a", {{0, "root", c.a}});
  WriteLabFolder(folder / "b", {{0, "root", c.b}});
  const RunResult tsv = RunProgram(
      {PRIORITY_LAB, "--compare", folder / "a", folder / "b", "--tsv"});
  ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
  EXPECT_EQ(tsv.err, "");
  { std::ofstream(folder / "out.tsv") << tsv.out; }
  const std::vector<Row> rows = ReadRunsTable(folder / "out.tsv");
  // The pair's "rose strictly" first, then its seven levels.
  ASSERT_EQ(rows.size(), 1u + kLevels) << tsv.out;
  ASSERT_EQ(rows[0].at("measure"), "rose_strictly");
  EXPECT_EQ(rows[0].at("unit"), "percent_of_runs");
  ExpectRow(rows[0], c.rose);
  EXPECT_EQ(rows[0].at("holm_tests"), "1");
  const RunResult text =
      RunProgram({PRIORITY_LAB, "--compare", folder / "a", folder / "b"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const std::map<std::string, TextRow> lines = TextRows(text.out);
  for (int rank = 0; rank < kLevels; ++rank) {
    const Row& row = rows[1 + rank];
    ASSERT_EQ(row.at("measure"), kLevelNames[rank]);
    EXPECT_EQ(row.at("unit"), "entries");
    EXPECT_EQ(row.at("setup_a"), "p1-nice0-other-root");
    EXPECT_EQ(row.at("holm_tests"), "7");
    if (c.level.verdict.empty()) continue;
    ExpectRow(row, c.level);
    // The text and the table say the same.
    ASSERT_EQ(lines.count(kLevelNames[rank]), 1u) << text.out;
    const TextRow& line = lines.at(kLevelNames[rank]);
    EXPECT_EQ(line.verdict, row.at("verdict"));
    EXPECT_EQ(line.medianA, row.at("a"));
    EXPECT_EQ(line.medianB, row.at("b"));
    EXPECT_EQ(line.difference, Whole(row.at("difference"), true));
    EXPECT_EQ(line.shift, Whole(row.at("estimate"), true));
    EXPECT_EQ(line.low, Whole(row.at("low"), true));
    EXPECT_EQ(line.high, Whole(row.at("high"), true));
    EXPECT_EQ(line.p, FourPlaces(row.at("p")));
    EXPECT_EQ(line.holm, FourPlaces(row.at("p_holm")));
    // The medians' difference, also in per cent of A's.
    const double a = std::stod(row.at("a")), b = std::stod(row.at("b"));
    EXPECT_DOUBLE_EQ(std::stod(row.at("difference")), b - a);
    EXPECT_NEAR(std::stod(row.at("difference_percent")), 100 * (b - a) / a,
                1e-4);
  }
  EXPECT_NE(text.out.find("rose strictly: A "), std::string::npos);
  EXPECT_NE(text.out.find(": " + rows[0].at("verdict") + "\n"),
            std::string::npos)
      << text.out;
  if (!c.note.empty()) {
    EXPECT_NE(text.out.find(c.note), std::string::npos) << text.out;
  } else {
    EXPECT_EQ(text.out.find("too few runs"), std::string::npos) << text.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Labs, CompareVerdict, ::testing::ValuesIn(Cases()),
                         CaseName());

// Holm's family is every level of every pair: two pairs wholly apart are
// 14 tests, and each p of 2/3432 comes to 14 times that at the first step.
TEST(CompareVerdict, AdjustsAcrossEveryLevelOfEveryPair) {
  Folder folder;
  WriteLabFolder(folder / "a", {{0, "root", RunsOf(7, 0, 10)},
                                {10, "root", RunsOf(7, 0, 10)}});
  WriteLabFolder(folder / "b", {{0, "root", RunsOf(7, 100, 10)},
                                {10, "root", RunsOf(7, 100, 10)}});
  const RunResult tsv = RunProgram(
      {PRIORITY_LAB, "--compare", folder / "a", folder / "b", "--tsv"});
  ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
  { std::ofstream(folder / "out.tsv") << tsv.out; }
  const std::vector<Row> rows = ReadRunsTable(folder / "out.tsv");
  ASSERT_EQ(rows.size(), 2u * (1 + kLevels));
  double least = 1;
  for (const Row& row : rows) {
    if (row.at("measure") == "rose_strictly") {
      EXPECT_EQ(row.at("holm_tests"), "2");
      continue;
    }
    EXPECT_EQ(row.at("holm_tests"), "14");
    EXPECT_EQ(row.at("verdict"), "B higher");
    least = std::min(least, std::stod(row.at("p_holm")));
  }
  EXPECT_NEAR(least, 14 * kApart7, 1e-6);
}

// --tsv and -o together: the table on standard output, the figure in its
// file, both of the same comparison.
TEST(CompareVerdict, TsvAndTheFigureTogether) {
  Folder folder;
  WriteLabFolder(folder / "a", {{0, "root", RunsOf(7, 0, 10)}});
  WriteLabFolder(folder / "b", {{0, "root", RunsOf(7, 100, 10)}});
  const std::string figure = folder / "ab.svg";
  const RunResult lab = RunProgram({PRIORITY_LAB, "--compare", folder / "a",
                                    folder / "b", "--tsv", "-o", figure});
  ASSERT_EQ(lab.exitCode, 0) << lab.err;
  EXPECT_EQ(lab.out.rfind("setup_a\tsetup_b\tmeasure\t", 0), 0u) << lab.out;
  const std::string svg = ReadFile(figure);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  // Every level found higher in both.
  std::size_t higher = 0;
  for (std::size_t at = 0; (at = svg.find("B higher", at)) != std::string::npos;
       ++at) {
    ++higher;
  }
  EXPECT_EQ(higher, static_cast<std::size_t>(kLevels));
  EXPECT_EQ(std::count(lab.out.begin(), lab.out.end(), '\n'), 1 + 1 + kLevels);
}

}  // namespace
