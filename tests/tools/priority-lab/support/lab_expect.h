// SPDX-License-Identifier: MIT
// Reading what priority-lab left in its folder, and checking runs.tsv
// against the reports it names.
#ifndef PRIORITY_TRACE_TESTS_LAB_EXPECT_H
#define PRIORITY_TRACE_TESTS_LAB_EXPECT_H

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "levels_oracle.h"
#include "read_file.h"
#include "report/report_parser.h"
#include "subprocess.h"
#include "text/fields.h"

// The account the tests run as, by the name the record and the tables give
// it: its number where it has no name.
inline std::string OwnAccountName() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : std::to_string(geteuid());
}

// The same account as the names of the lab's set-ups end: uid and its
// number where it has no name.
inline std::string OwnAccount() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : "uid" + std::to_string(geteuid());
}

// runs.tsv's rows as maps from its header's names.
using Row = std::map<std::string, std::string>;

inline std::vector<Row> ReadRunsTable(const std::string& path) {
  std::stringstream in(ReadFile(path));
  std::string line;
  std::vector<Row> rows;
  if (!std::getline(in, line)) {
    ADD_FAILURE() << path << " is empty";
    return rows;
  }
  const std::vector<std::string> header = SplitFields(line, '\t');
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = SplitFields(line, '\t');
    EXPECT_EQ(fields.size(), header.size()) << line;
    Row row;
    for (std::size_t at = 0; at < header.size() && at < fields.size(); ++at) {
      row[header[at]] = fields[at];
    }
    rows.push_back(row);
  }
  return rows;
}

// The words of a set-up's row in the lab's summary table, one space apart,
// or "no row"; a name too long for its column stands on a line of its own,
// and the row goes on below it.
inline std::string SummaryRowOf(const std::string& out,
                                const std::string& setup) {
  std::stringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line == setup) {
      std::string rest;
      if (!std::getline(lines, rest)) break;
      line += " " + rest;
    }
    if (line.rfind(setup + " ", 0) != 0) continue;
    std::stringstream words(line.substr(setup.size()));
    std::string row;
    for (std::string word; words >> word;) {
      row += (row.empty() ? "" : " ") + word;
    }
    return row;
  }
  return "no row";
}

// "A:B,C:D" cut at both separators: the pairs of a list of runs.tsv.
inline std::vector<std::pair<std::string, std::string>> Pairs(
    const std::string& list, char between, char within) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& item : SplitFields(list, between)) {
    const std::size_t at = item.find(within);
    pairs.push_back({item.substr(0, at),
                     at == std::string::npos ? "" : item.substr(at + 1)});
  }
  return pairs;
}

// The figures beside each list of runs.tsv are what the list says, read
// from the list's own text: each level's processors, the commonest
// placement and the processors' speeds.
inline void ExpectListsMatchTheirColumns(const Row& row) {
  // Not sampled, or not measured: no figure at all.
  if (row.at("IDLE_cpu_share") == "-") {
    for (const char* column :
         {"IDLE_cpu_count", "IDLE_main_cpu", "IDLE_placed_cpu",
          "commonest_share", "placements", "speed_cpus", "speed_spread"}) {
      EXPECT_EQ(row.at(column), "-") << column;
    }
    return;
  }
  for (int rank = 0; rank < kLevels; ++rank) {
    const std::string level = OracleShortName(OracleWorkersByRank()[rank]);
    const std::string cpus = row.at(level + "_cpus");
    if (cpus == "-") {
      EXPECT_EQ(row.at(level + "_cpu_count"), "0") << level;
      EXPECT_EQ(row.at(level + "_main_cpu"), "-") << level;
      continue;
    }
    const auto pairs = Pairs(cpus, ',', ':');
    EXPECT_EQ(row.at(level + "_cpu_count"), std::to_string(pairs.size()));
    double total = 0, most = -1;
    std::string mostOn;
    for (const auto& [cpu, seconds] : pairs) {
      total += std::stod(seconds);
      if (std::stod(seconds) > most) {
        most = std::stod(seconds);
        mostOn = cpu;
      }
    }
    // The list gives milliseconds: the greatest of it, or one as great.
    const std::string main = row.at(level + "_main_cpu");
    const auto on =
        std::find_if(pairs.begin(), pairs.end(),
                     [&](const auto& p) { return p.first == main; });
    ASSERT_NE(on, pairs.end()) << level << " " << main << " not in " << cpus;
    EXPECT_GE(std::stod(on->second), most - 0.001) << level;
    if (total >= 0.05) {
      EXPECT_NEAR(std::stod(row.at(level + "_main_cpu_share")),
                  100 * most / total, 1.0)
          << level;
    }
  }
  // The commonest placement comes first: "CPU:LEVEL+LEVEL ... SHARE%".
  const std::string placement = row.at("placement");
  if (placement == "-") {
    EXPECT_EQ(row.at("placements"), "0");
    EXPECT_EQ(row.at("commonest_share"), "-");
  }
  const std::string first = placement.substr(0, placement.find(';'));
  const std::size_t space = first.rfind(' ');
  if (placement != "-") {
    ASSERT_NE(space, std::string::npos) << placement;
  }
  if (placement != "-") {
    EXPECT_EQ(row.at("commonest_share") + "%", first.substr(space + 1));
  }
  std::map<std::string, std::string> placedOn;
  const std::string placed = placement == "-" ? "" : first.substr(0, space);
  for (const auto& [cpu, levels] : Pairs(placed, ' ', ':')) {
    for (const std::string& level : SplitFields(levels, '+')) {
      placedOn[level] = cpu;
    }
  }
  for (int rank = 0; rank < kLevels; ++rank) {
    const std::string level = OracleShortName(OracleWorkersByRank()[rank]);
    EXPECT_EQ(row.at(level + "_placed_cpu"),
              placedOn.count(level) ? placedOn[level] : "-")
        << level;
  }
  if (placement != "-") {
    EXPECT_GE(std::stoi(row.at("placements")),
              static_cast<int>(SplitFields(placement, ';').size()));
  }
  // The speeds: how many, the least and the greatest as listed.
  if (row.at("cpu_speeds") == "-") {
    EXPECT_EQ(row.at("speed_cpus"), "0");
    EXPECT_EQ(row.at("speed_least"), "-");
    return;
  }
  const auto speeds = Pairs(row.at("cpu_speeds"), ',', ':');
  EXPECT_EQ(row.at("speed_cpus"), std::to_string(speeds.size()));
  double least = -1, greatest = -1;
  for (const auto& [cpu, speed] : speeds) {
    const double value = std::stod(speed);
    least = least < 0 || value < least ? value : least;
    greatest = value > greatest ? value : greatest;
  }
  EXPECT_EQ(std::stod(row.at("speed_least")), least);
  EXPECT_EQ(std::stod(row.at("speed_greatest")), greatest);
  EXPECT_NEAR(std::stod(row.at("speed_spread")),
              100 * (greatest - least) / least, 0.01);
}

// Every row that gives tallies has them as the reader reads its report,
// and says yes or no to rising and running as the tallies do; a row
// without tallies names a report the reader refuses, a run that failed, or
// one that was not measured.
inline void ExpectRowsMatchReports(const std::string& dir,
                                   const std::vector<Row>& rows) {
  const std::array<int, kLevels> byRank = OracleWorkersByRank();
  for (const Row& row : rows) {
    const std::string name = row.at("report");
    SCOPED_TRACE(name);
    ExpectListsMatchTheirColumns(row);
    Report report;
    ParseError error;
    const bool read = ParseReport(ReadFile(dir + "/" + name), report, error);
    if (row.at("IDLE") == "-") {
      EXPECT_TRUE(!read || row.at("status") != "0" ||
                  row.at("fault").rfind("not measured: ", 0) == 0)
          << "a good report unread";
      EXPECT_NE(row.at("fault"), "-");
      continue;
    }
    ASSERT_TRUE(read) << error.message;
    EXPECT_EQ(row.at("status"), "0");
    EXPECT_EQ(row.at("fault"), "-");
    bool rising = true, ran = true;
    for (int rank = 0; rank < kLevels; ++rank) {
      const std::int64_t tally = report.tallies[byRank[rank]];
      EXPECT_EQ(row.at(OracleShortName(byRank[rank])), std::to_string(tally));
      ran = ran && tally > 0;
      if (rank > 0) rising = rising && tally > report.tallies[byRank[rank - 1]];
    }
    EXPECT_EQ(row.at("rose_strictly"), rising ? "yes" : "no");
    EXPECT_EQ(row.at("every_level_ran"), ran ? "yes" : "no");
  }
}

// summary.svg is well-formed and gives, per set-up, how many of its
// reports rose strictly.
inline void ExpectSummaryFigure(const std::string& dir,
                                const std::vector<std::string>& rose) {
  const std::string path = dir + "/summary.svg";
  const RunResult lint = RunProgram({"xmllint", "--noout", path});
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  const std::string svg = ReadFile(path);
  std::size_t at = 0;
  for (const std::string& counts : rose) {
    at = svg.find("rose strictly with the level in " + counts, at);
    EXPECT_NE(at, std::string::npos) << counts << " in " << path;
  }
}

#endif
