// SPDX-License-Identifier: MIT
// priority-lab's conditions and warnings as a lab on the stand-ins writes
// them: each run's start and its own share in runs.tsv (its steal and
// others not measured: a stand-in's run spans too few ticks), the set-ups'
// in summary.tsv, the machine, folder and warnings in record.json, and the
// warnings told before the runs and printed under the table.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "folder.h"
#include "percent.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/lab_record.h"
#include "support/lab_run.h"

namespace {

// YYYY-mm-ddTHH:MM:SS.mmmZ, digits where digits go.
bool IsUtcMilliseconds(const std::string& text) {
  const std::string form = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != form.size()) return false;
  for (std::size_t at = 0; at < form.size(); ++at) {
    const bool digit = text[at] >= '0' && text[at] <= '9';
    if (form[at] == 'd' ? !digit : text[at] != form[at]) return false;
  }
  return true;
}

TEST(LabConditions, RecordedWithEachRunAndWarnedOf) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  RunOptions options;
  options.environment = {"LAB_STAND_IN=", "LAB_STAND_IN_STATE=" + state.path()};
  const RunResult lab = RunProgram(
      {PRIORITY_LAB, "-n", "2", "-o", dir, "--processors", "1,2", "--nice", "0",
       "--program", LAB_STAND_IN, "--levels", LAB_STAND_IN},
      options);
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;

  const std::vector<Row> runs = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_FALSE(runs.empty());
  double since = -1;
  for (const Row& row : runs) {
    EXPECT_TRUE(IsUtcMilliseconds(row.at("started"))) << row.at("started");
    // In the order taken, each later than the one before.
    const double now = std::stod(row.at("since_lab_s"));
    EXPECT_GT(now, since);
    since = now;
    const double own = std::stod(row.at("own_share"));
    EXPECT_GE(own, 0);
    EXPECT_LE(own, 100);
    EXPECT_EQ(row.at("steal_share"), "-");
    EXPECT_EQ(row.at("others_share"), "-");
    EXPECT_NE(row.at("conditions_fault").find("ticks of /proc/stat"),
              std::string::npos)
        << row.at("conditions_fault");
  }
  for (const Row& row : ReadRunsTable(dir + "/summary.tsv")) {
    EXPECT_EQ(row.at("steal_median"), "-");
    EXPECT_NE(row.at("own_median"), "-");
    EXPECT_LE(std::stod(row.at("own_least")), std::stod(row.at("own_median")));
  }

  const Json record = ReadRecord(dir);
  char real[PATH_MAX], cwd[PATH_MAX];
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(record.at("folder"), real);
  EXPECT_EQ(record.at("working_directory"), cwd);
  const Json& machine = record.at("machine");
  EXPECT_TRUE(machine.contains("virtual"));
  ASSERT_FALSE(machine.at("setup_processors").empty());
  for (const Json& one : machine.at("setup_processors")) {
    EXPECT_TRUE(one.at("governor").is_string() || one.at("governor").is_null());
  }
  for (const char* when : {"start", "end"}) {
    EXPECT_EQ(record.at("load_average").at(when).size(), 3u) << when;
    EXPECT_GE(record.at("load_per_processor").at(when).get<double>(), 0);
  }
  // Each set-up's own share over its runs; its others not measured.
  for (const Json& setup : record.at("setups")) {
    const Json& conditions = setup.at("conditions");
    EXPECT_EQ(conditions.at("runs_measured"), 0);
    EXPECT_TRUE(conditions.at("others_share").is_null());
    EXPECT_LE(conditions.at("own_share").at("least").get<double>(),
              conditions.at("own_share").at("median").get<double>());
  }
  // -n 2: fewer runs than a median's 95 % interval needs.
  bool runsWarned = false;
  for (const Json& warning : record.at("warnings")) {
    if (warning.at("id") != "runs") continue;
    runsWarned = true;
    EXPECT_EQ(warning.at("action"), "-n 6 or more");
  }
  EXPECT_TRUE(runsWarned) << record.at("warnings").dump();
  // Told before the first step.
  const std::size_t told =
      lab.err.find("priority-lab: warning (runs): 2 runs per set-up");
  ASSERT_NE(told, std::string::npos) << lab.err;
  EXPECT_LT(told, lab.err.find("model read")) << lab.err;
  // Under the table, the last lines: every warning recorded.
  const std::size_t first = lab.out.find("\nwarning (");
  ASSERT_NE(first, std::string::npos) << lab.out;
  const std::string under = lab.out.substr(first + 1);
  std::size_t warnings = 0;
  for (std::size_t at = 0;
       (at = under.find("warning (", at)) != std::string::npos; ++at) {
    warnings += at == 0 || under[at - 1] == '\n';
  }
  EXPECT_EQ(warnings, record.at("warnings").size()) << lab.out;
}

// A folder, and a working directory, named in bytes that are not UTF-8: the
// record keeps their bytes beside them, as it keeps a program's.
TEST(LabConditions, KeepTheFoldersBytes) {
  Folder folder, state;
  const std::string odd = folder / "work\xff";
  ASSERT_TRUE(std::filesystem::create_directory(odd));
  const std::string dir = odd + "/lab\xfe";
  const RunResult lab = RunProgram(
      {"sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", odd, PRIORITY_LAB,
       "-n", "1", "-o", "lab\xfe", "--processors", "1", "--nice", "0",
       "--program", LAB_STAND_IN, "--levels", LAB_STAND_IN},
      StandIn("", state));
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const Json record = ReadRecord(dir);
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  EXPECT_EQ(PercentDecoded(record.at("folder_bytes")), real);
  ASSERT_NE(realpath(odd.c_str(), real), nullptr);
  EXPECT_EQ(PercentDecoded(record.at("working_directory_bytes")), real);
  EXPECT_EQ(record.at("folder").get<std::string>().find('\xfe'),
            std::string::npos);
}

}  // namespace
