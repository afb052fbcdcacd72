// SPDX-License-Identifier: MIT
// A run whose workers ran next to nothing is not measured: no share, speed
// or placement of it is shown as measured, and runs.tsv, the table,
// summary.tsv, record.json and the page say so and why.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "export/runs_tsv.h"
#include "folder.h"
#include "read_file.h"
#include "results/run_account.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/lab_run.h"
#include "support/lab_text.h"
#include "text/fields.h"

namespace {

// A sampled run whose workers together ran seconds, IDLE a tenth of it,
// the rest alike, all on processor 0.
RunSample RanInAll(double seconds) {
  RunSample sample;
  sample.taken = true;
  sample.period = 0.003;
  sample.samplerCpu = 1;
  sample.samples = 2;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    SampledLevel& level = sample.levels[rank];
    level.placed = rank == 0 ? IdleThread() : FairThread(0);
    level.run = rank == 0 ? seconds / 10 : seconds * 0.9 / (WORKER_COUNT - 1);
    level.onCpu = {level.run};
  }
  PlacementInterval interval;
  for (const SampledLevel& level : sample.levels) {
    interval.cpu.push_back(0);
    interval.seconds.push_back(level.run);
  }
  sample.intervals = {interval};
  sample.intervalSeconds = {seconds};
  return sample;
}

struct FloorCase {
  const char* name;
  double seconds;  // the workers' in all, as parts of the floor
  bool measured;
};

void PrintTo(const FloorCase& c, std::ostream* os) { *os << c.name; }

class WorkersTime : public ::testing::TestWithParam<FloorCase> {};

TEST_P(WorkersTime, BelowTheFloorIsNotMeasuredAndShowsNoShare) {
  const FloorCase& c = GetParam();
  const RunSample sample = RanInAll(c.seconds * kLeastWorkerSeconds);
  Report report;
  for (int worker = 0; worker < WORKER_COUNT; ++worker) {
    report.tallies[worker] = 1 + LevelOrder.rankOfWorker[worker];
  }
  const std::string why = NotMeasured(sample);
  const RunAccount account = AccountRun(sample, &report, 1);
  EXPECT_EQ(why.empty(), c.measured) << why;
  EXPECT_EQ(account.sampled, c.measured);
  TableRow row(RunsTsvColumns().table);
  SetSampleFields(row, sample, &report, 1);
  const RunsColumns& columns = RunsTsvColumns();
  if (c.measured) {
    EXPECT_EQ(row.Field(columns.sampleFault), "-");
    EXPECT_NE(row.Field(columns.sampled[0].cpuShare), "-");
    return;
  }
  EXPECT_EQ(why.rfind("not measured: its workers ran ", 0), 0u) << why;
  EXPECT_EQ(account.fault, why);
  EXPECT_EQ(row.Field(columns.sampleFault), why);
  for (const RunsColumns::Sampled& level : columns.sampled) {
    EXPECT_EQ(row.Field(level.cpuShare), "-");
    EXPECT_EQ(row.Field(level.cpus), "-");
  }
  for (const int field : {columns.cpuSpeeds, columns.placement,
                          columns.modelOff, columns.tallyOff}) {
    EXPECT_EQ(row.Field(field), "-") << columns.table.Name(field);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkersTime,
                         ::testing::Values(FloorCase{"None", 0, false},
                                           FloorCase{"JustUnderTheFloor", 0.99,
                                                     false},
                                           FloorCase{"AtTheFloor", 1, true},
                                           FloorCase{"AWholeRun", 70, true}),
                         CaseName());

// A run the sampler could not tell apart is not sampled, and says that,
// not that it was not measured.
TEST(WorkersTime, AreNotJudgedWhereTheRunWasNotSampled) {
  RunSample failed = RanInAll(0);
  failed.failure = "the workers could not be told apart: 0 threads";
  EXPECT_EQ(NotMeasured(failed), "");
  EXPECT_EQ(AccountRun(failed, nullptr, 1).fault, failed.failure);
  EXPECT_EQ(NotMeasured(RunSample()), "");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The stand-in's seven threads take their levels and wait while it prints a
// valid report: the lab samples them and tells them apart, and measures
// nothing of them.
TEST(NotMeasured, IsSaidWithItsCauseInEveryOutput) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab = RunProgram(StandInLab(dir, 2), StandIn("block", state));
  EXPECT_EQ(lab.exitCode, 1) << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 2u);
  ExpectRowsMatchReports(dir, rows);
  const std::string setup = rows[0].at("setup");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.at("run"));
    const std::string& fault = row.at("fault");
    EXPECT_EQ(fault.rfind("not measured: its workers ran ", 0), 0u) << fault;
    EXPECT_EQ(row.at("status"), "0");
    EXPECT_EQ(row.at("sample_fault"), fault);
    EXPECT_EQ(row.at("rose_strictly"), "-");
    for (const char* column :
         {"IDLE_cpu_share", "TIME_CRITICAL_cpu_share", "cpu_speeds",
          "placement", "model_off", "tally_off"}) {
      EXPECT_EQ(row.at(column), "-") << column;
    }
    // The table names it under the set-up's row, with its cause.
    EXPECT_NE(Unwrapped(lab.out, 6)
                  .find("  failed: " + row.at("report") + ": " + fault + "\n"),
              std::string::npos)
        << lab.out;
  }
  EXPECT_EQ(SummaryRowOf(lab.out, setup), "0/2 0/0 - - - - - - -") << lab.out;
  EXPECT_NE(lab.out.find("\n2 of 2 runs not measured: "), std::string::npos)
      << lab.out;
  // Nothing of the placement section: no share, speed or turn of IDLE.
  EXPECT_EQ(lab.out.find("processor time beside the placement model"),
            std::string::npos)
      << lab.out;
  EXPECT_EQ(lab.out.find("IDLE had"), std::string::npos) << lab.out;
  EXPECT_EQ(lab.out.find("speeds, entries per second"), std::string::npos);

  // summary.tsv, which the page draws, counts them.
  const std::vector<std::string> summary =
      Lines(ReadFile(dir + "/summary.tsv"));
  ASSERT_EQ(summary.size(), 2u);
  Row fields;
  const std::vector<std::string> header = SplitFields(summary[0], '\t');
  const std::vector<std::string> values = SplitFields(summary[1], '\t');
  ASSERT_EQ(header.size(), values.size());
  for (std::size_t at = 0; at < header.size(); ++at) {
    fields[header[at]] = values[at];
  }
  EXPECT_EQ(fields.at("runs_read"), "0");
  EXPECT_EQ(fields.at("runs_failed"), "2");
  EXPECT_EQ(fields.at("runs_not_measured"), "2");

  // record.json, which the page draws too, gives each with its cause.
  const nlohmann::json record =
      nlohmann::json::parse(ReadFile(dir + "/record.json"));
  EXPECT_EQ(record.at("setups").at(0).at("runs_not_measured"), 2);
  const nlohmann::json& failed = record.at("failed_runs");
  ASSERT_EQ(failed.size(), 2u);
  for (std::size_t at = 0; at < failed.size(); ++at) {
    EXPECT_EQ(failed[at].at("setup"), setup);
    EXPECT_EQ(failed[at].at("run"), static_cast<int>(at) + 1);
    EXPECT_EQ(failed[at].at("not_measured"), true);
    EXPECT_EQ(failed[at].at("fault"), rows[at].at("fault"));
  }
  const std::string page = ReadFile(dir + "/index.html");
  EXPECT_NE(page.find("<th>runs_not_measured</th>"), std::string::npos);
  EXPECT_NE(page.find("<td>" + rows[0].at("fault") + "</td>"),
            std::string::npos)
      << page;
}

}  // namespace
