// SPDX-License-Identifier: MIT
// priority-lab with the real programs beside it on one processor: the
// tallies rise strictly in every run and their medians sit near the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "folder.h"
#include "levels_oracle.h"
#include "model/model.h"
#include "privilege.h"
#include "quiet_processor.h"
#include "read_file.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/lab_record.h"

namespace {

// How far a fair level's median may lie from the entries its share
// predicts for a full log: the idle level's first turn, and a machine
// shared with others, take a little from each. Under ThreadSanitizer every
// turn at the run log's lock goes through its runtime as well, which shifts
// the shares by more (ABOVE_NORMAL by 6.3 % in one series).
#if defined(__SANITIZE_THREAD__)
constexpr double kTolerance = 0.12;
#else
constexpr double kTolerance = 0.06;
#endif

std::int64_t Median(std::vector<std::int64_t> values) {
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

// The lab on cpus: its runs take the lowest of them, its sampler the next.
std::vector<std::string> OnProcessors(const std::vector<int>& cpus,
                                      std::vector<std::string> lab) {
  lab.insert(lab.begin(), {"taskset", "-c", ProcessorList(cpus)});
  return lab;
}

// The lab into dir on the quietest count of the test's processors, as
// MeasureAlone tells: "" where they were its own, else why not.
std::string LabAlone(int count, const std::string& dir,
                     const std::vector<std::string>& lab, RunResult& result) {
  return MeasureAlone(count, [&](const std::vector<int>& cpus) {
    std::filesystem::remove_all(dir);
    result = RunProgram(OnProcessors(cpus, lab));
  });
}

TEST(PriorityLabOnOneProcessor, RisesStrictlyInEveryRunNearTheModel) {
  if (AllowedProcessors().size() < 2) GTEST_SKIP() << "needs 2 processors";
  Folder folder;
  const std::string dir = folder / "lab";
  RunResult lab;
  const std::string notAlone =
      LabAlone(2, dir,
               {PRIORITY_LAB, "-n", "3", "--processors", "1", "--nice", "0,10",
                "-o", dir},
               lab);
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::vector<Row> setups = ReadRunsTable(dir + "/summary.tsv");
  ASSERT_EQ(setups.size(), 2u) << lab.out;
  for (const Row& setup : setups) EXPECT_EQ(setup.at("runs_read"), "3");
  // Every line printed within the manual's 99 columns.
  std::stringstream printed(lab.out);
  for (std::string line; std::getline(printed, line);) {
    EXPECT_LE(line.size(), 99u) << line;
  }
  // After the table, the placement section: every run sampled.
  const std::size_t section =
      lab.out.find("processor time beside the placement model");
  ASSERT_NE(section, std::string::npos) << lab.out;
  EXPECT_EQ(lab.out.find("3 of 3 runs sampled, every 3 ms on cpu", section) !=
                std::string::npos,
            true)
      << lab.out.substr(section);
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 6u);
  ExpectRowsMatchReports(dir, rows);
  // The record of the real programs: each a build of ours, beside the lab
  // and of its commit, and the record valid by its schema.
  const Json record = ReadRecord(dir);
  for (const char* name : {"priority-trace", "priority-levels"}) {
    const Json& program = record.at("programs").at(name);
    EXPECT_EQ(program.at("identity")
                  .get<std::string>()
                  .rfind("priority-trace-build: " + std::string(name) + " ", 0),
              0u)
        << name;
    EXPECT_EQ(program.at("commit"),
              record.at("programs").at("priority-lab").at("commit"));
  }
  std::string why;
  if (CanValidateRecords(why)) {
    const RunResult verdict = ValidateRecords({dir + "/record.json"});
    EXPECT_EQ(verdict.exitCode, 0) << verdict.out << verdict.err;
  }

  // The tallies are the levels' only where the lab had its processors.
  if (!notAlone.empty()) GTEST_SKIP() << notAlone;
  // A row of the table and of summary.tsv per set-up, rising in 3 of 3.
  for (const Row& setup : setups) {
    EXPECT_EQ(setup.at("rose_strictly"), "3");
    EXPECT_EQ(SummaryRowOf(lab.out, setup.at("setup")).rfind("3/0 3/3 ", 0), 0u)
        << lab.out;
  }
  ExpectSummaryFigure(dir, {"3 of 3", "3 of 3"});
  const std::array<int, kLevels> byRank = OracleWorkersByRank();
  for (const char* nice : {"0", "10"}) {
    SCOPED_TRACE(std::string("nice ") + nice);
    std::vector<Row> own;
    for (const Row& row : rows) {
      if (row.at("nice") == nice) own.push_back(row);
    }
    ASSERT_EQ(own.size(), 3u);
    std::ifstream in(dir + "/models/" + own[0].at("setup") + ".tsv");
    Model model;
    ParseError error;
    ASSERT_TRUE(ParseModel(in, model, error)) << error.message;
    for (int rank = 1; rank < kLevels; ++rank) {
      const std::string level = OracleShortName(byRank[rank]);
      std::vector<std::int64_t> tallies;
      for (const Row& row : own) tallies.push_back(std::stoll(row.at(level)));
      ASSERT_TRUE(model[rank].hasShare) << level;
      const double predicted = model[rank].share / 100.0 * 65535;
      EXPECT_LT(std::fabs(Median(tallies) - predicted) / predicted, kTolerance)
          << level << ": median " << Median(tallies) << ", predicted "
          << predicted;
    }
  }
}

// The split by count of a placement as runs.tsv's placement string gives
// it ("0:IDLE+LOWEST 1:NORMAL 62.5%" is 2+1), and its part of the run.
std::string SplitOfPlacement(const std::string& placement, double& share) {
  std::vector<std::string> words;
  std::stringstream in(placement);
  for (std::string word; in >> word;) words.push_back(word);
  share = words.empty() ? 0 : std::stod(words.back());
  std::vector<int> counts;
  for (std::size_t at = 0; at + 1 < words.size(); ++at) {
    const std::string levels = words[at].substr(words[at].find(':') + 1);
    counts.push_back(
        1 + static_cast<int>(std::count(levels.begin(), levels.end(), '+')));
  }
  std::sort(counts.rbegin(), counts.rend());
  std::string split;
  for (const int count : counts) {
    split += (split.empty() ? "" : "+") + std::to_string(count);
  }
  return split;
}

// The verdicts' text as one line: its lines joined, their indents gone.
std::string Unwrapped(const std::string& text) {
  std::string line, joined;
  std::stringstream in(text);
  while (std::getline(in, line)) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    joined += " " + line.substr(start);
  }
  return joined;
}

// Where the lab's verdict, its runs.tsv's split columns and its placement
// strings say where the levels ran, they say the same, run by run.
void ExpectSplitsAgree(const std::string& dir, const std::vector<Row>& rows) {
  std::map<std::string, int> runsOf;
  for (const Row& row : rows) {
    SCOPED_TRACE("run " + row.at("run"));
    const std::string split = row.at("split");
    ASSERT_NE(split, "-") << row.at("placement");
    double share = 0;
    const std::string first = SplitOfPlacement(
        row.at("placement").substr(0, row.at("placement").find("; ")), share);
    // A placement of most of the run is of the commonest split.
    if (share > 50) {
      EXPECT_EQ(split, first) << row.at("placement");
    }
    EXPECT_GE(std::stod(row.at("split_share")), share - 0.05);
    EXPECT_GE(std::stod(row.at("split_share")),
              std::stod(row.at("split_levels_share")) - 0.05);
    if (row.at("IDLE") != "-") ++runsOf[split];
  }
  const std::string verdicts = Unwrapped(ReadFile(dir + "/summary.txt"));
  for (const auto& [split, runs] : runsOf) {
    const std::string named = split.find('+') == std::string::npos
                                  ? "all " + split + " on one processor"
                                  : split;
    EXPECT_NE(verdicts.find(" " + named + " in " + std::to_string(runs)),
              std::string::npos)
        << split << " in " << runs << ": " << verdicts;
  }
}

// Two processors, the sampler on a third: each fair level's processor time
// in runs.tsv beside what the placement model makes of where it ran.
TEST(PriorityLabOnTwoProcessors, ProcessorTimeNearThePlacementModel) {
  const std::size_t own = AllowedProcessors().size();
  if (own < 3) {
    GTEST_SKIP()
        << "needs 3 processors the test may use, the run's two and the "
           "sampler's, has "
        << own;
  }
  Folder folder;
  const std::string dir = folder / "lab";
  RunResult lab;
  const std::string notAlone = LabAlone(
      3, dir,
      {PRIORITY_LAB, "-n", "2", "--processors", "2", "--nice", "0", "-o", dir},
      lab);
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 2u);
  const std::array<int, kLevels> byRank = OracleWorkersByRank();
  for (const Row& row : rows) {
    SCOPED_TRACE("run " + row.at("run"));
    ASSERT_EQ(row.at("sample_fault"), "-");
    EXPECT_EQ(row.at("sampling").rfind("every 3 ms on cpu ", 0), 0u)
        << row.at("sampling");
    // Two processors: "A-B" or "A,B".
    std::string setupCpus = row.at("cpus");
    const std::size_t apart = setupCpus.find_first_of("-,");
    ASSERT_NE(apart, std::string::npos) << setupCpus;
    const std::string first = setupCpus.substr(0, apart);
    const std::string second = setupCpus.substr(apart + 1);
    double total = 0;
    for (int rank = 0; rank < kLevels; ++rank) {
      const std::string level = OracleShortName(byRank[rank]);
      const double cpu = std::stod(row.at(level + "_cpu_share"));
      const double model = std::stod(row.at(level + "_model_share"));
      total += cpu;
      // Loosely, and only where the lab had its processors.
      if (rank > 0 && notAlone.empty()) {
        EXPECT_NEAR(cpu, model, 3.0) << level;
      }
      // Only the set-up's processors, each with its seconds; "-" when the
      // level ran under half a millisecond on each (IDLE may, on two).
      if (row.at(level + "_cpus") == "-") {
        EXPECT_LT(cpu, 0.5) << level;
        continue;
      }
      std::stringstream cpus(row.at(level + "_cpus"));
      for (std::string one; std::getline(cpus, one, ',');) {
        const std::string cpu = one.substr(0, one.find(':'));
        EXPECT_TRUE(cpu == first || cpu == second) << level << " on " << one;
      }
    }
    EXPECT_NEAR(total, 100.0, 0.1);
  }
  ExpectSplitsAgree(dir, rows);
  // Everything printed, the placement in plain terms among it, within the
  // manual's 99 columns.
  std::stringstream printed(lab.out);
  for (std::string line; std::getline(printed, line);) {
    EXPECT_LE(line.size(), 99u) << line;
  }
  EXPECT_NE(lab.out.find("\n  splits, each run's commonest: "),
            std::string::npos)
      << lab.out;
  if (!notAlone.empty()) GTEST_SKIP() << notAlone;
}

// The same as an ordinary account, from the copies the lab makes for it.
TEST(PriorityLabOnOneProcessor, RunsAsAnotherAccount) {
  if (!RunningAsRoot()) GTEST_SKIP() << "--user needs root";
  Folder folder;
  const std::string dir = folder / "lab";
  // What it says holds on a shared processor: the idlest will do.
  const RunResult lab = RunProgram(OnProcessors(
      QuietestProcessors(2), {PRIORITY_LAB, "-n", "1", "--processors", "1",
                              "--nice", "10", "--user", "nobody", "-o", dir}));
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 2u);
  ExpectRowsMatchReports(dir, rows);
  EXPECT_EQ(rows[1].at("account"), "nobody");
  EXPECT_EQ(rows[1].at("every_level_ran"), "yes");
  // Root reads the other account's threads as well.
  EXPECT_EQ(rows[1].at("sample_fault"), "-");
  // Not root, it may not raise its levels: TIME_CRITICAL at its own nice.
  EXPECT_NE(ReadFile(dir + "/models/p1-nice10-" + rows[1].at("policy") +
                     "-nobody.tsv")
                .find("TIME_CRITICAL\tSCHED_OTHER\t10\t"),
            std::string::npos);
}

}  // namespace
