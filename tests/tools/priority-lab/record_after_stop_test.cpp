// SPDX-License-Identifier: MIT
// What record.json says each set-up came to once the lab is stopped, each
// by its own facts, and the bytes of a name that is not UTF-8 kept beside
// the replaced text.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "folder.h"
#include "percent.h"
#include "read_file.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/lab_record.h"
#include "support/lab_run.h"

namespace {

namespace fs = std::filesystem;

// Three set-ups in blocks, two runs each: the first finishes with one run
// failed, the second is stopped in its first run, the third never begins.
TEST(RecordOutcomes, GiveEachSetupItsOwnRunsAndStop) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const pid_t lab =
      StartLab(StandInLab(dir, 2, {"--nice", "10,15,19", "--order", "blocks"}),
               StandIn("fail-at=1,hang-at=3", state), folder / "out");
  ASSERT_GT(lab, 0);
  ASSERT_TRUE(AwaitWhileRunning(lab, state / "hanging"))
      << ReadFile(folder / "out");
  kill(lab, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(lab, &status, 0), lab);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const Json record = ReadRecord(dir);
  EXPECT_EQ(record.at("ending"), "stopped by SIGTERM");
  struct Expected {
    const char* nice;
    bool ran, stopped;
    int finished, failed;
  };
  const Expected expected[] = {{"10", true, false, 2, 1},
                               {"15", true, true, 0, 0},
                               {"19", false, false, 0, 0}};
  const Json& setups = record.at("setups");
  ASSERT_EQ(setups.size(), 3u);
  for (std::size_t at = 0; at < setups.size(); ++at) {
    const Json& setup = setups[at];
    SCOPED_TRACE(setup.at("name").get<std::string>());
    EXPECT_EQ(std::to_string(setup.at("nice").get<int>()), expected[at].nice);
    EXPECT_EQ(setup.at("ran"), expected[at].ran);
    EXPECT_EQ(setup.at("stopped"), expected[at].stopped);
    EXPECT_EQ(setup.at("runs_finished"), expected[at].finished);
    EXPECT_EQ(setup.at("runs_failed"), expected[at].failed);
    EXPECT_EQ(setup.at("runs_not_measured"), 0);
  }
  // Against runs.tsv: every row a run finished, each fault a failed run.
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 2u);
  const Json& failed = record.at("failed_runs");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].at("setup"), rows[0].at("setup"));
  EXPECT_EQ(failed[0].at("run"), 1);
  EXPECT_EQ(failed[0].at("report"), rows[0].at("report"));
  EXPECT_EQ(failed[0].at("fault"), rows[0].at("fault"));
  EXPECT_EQ(failed[0].at("not_measured"), false);
}

// The record's text is UTF-8, each ill-formed byte replaced; the bytes of
// such a path, and of the command line that named it, come beside it,
// percent-encoded, and decode to the very bytes. A name that is UTF-8 has
// nothing beside it.
TEST(RecordNames, KeepTheBytesOfANameThatIsNotUtf8) {
  Folder folder, state;
  const std::string program = folder / "stand-in\xff\x80%41";
  fs::copy_file(LAB_STAND_IN, program);
  fs::permissions(program, fs::perms::owner_all);
  const std::string dir = folder / "lab";
  std::vector<std::string> command = StandInLab(dir, 1);
  command[6] = program;  // --program's, --levels' stays the stand-in
  ASSERT_EQ(command[5], "--program");
  const RunResult lab = RunProgram(command, StandIn("", state));
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const Json record = ReadRecord(dir);
  const Json& trace = record.at("programs").at("priority-trace");
  EXPECT_EQ(trace.at("path"), folder / "stand-in\xef\xbf\xbd\xef\xbf\xbd%41");
  EXPECT_EQ(PercentDecoded(trace.at("path_bytes")), program);
  EXPECT_EQ(trace.at("path_bytes").get<std::string>().find('\xff'),
            std::string::npos);
  char real[PATH_MAX];
  ASSERT_NE(realpath(program.c_str(), real), nullptr);
  EXPECT_EQ(PercentDecoded(trace.at("real_path_bytes")), real);
  const Json& levels = record.at("programs").at("priority-levels");
  EXPECT_EQ(levels.at("path"), LAB_STAND_IN);
  EXPECT_FALSE(levels.contains("path_bytes"));
  EXPECT_FALSE(levels.contains("real_path_bytes"));
  const Json& bytes = record.at("command_line_bytes");
  ASSERT_EQ(bytes.size(), command.size());
  for (std::size_t at = 0; at < command.size(); ++at) {
    EXPECT_EQ(PercentDecoded(bytes[at]), command[at]) << at;
  }

  // All of it UTF-8: nothing beside.
  const RunResult plain =
      RunProgram(StandInLab(folder / "plain", 1), StandIn("", state));
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const Json again = ReadRecord(folder / "plain");
  EXPECT_FALSE(again.contains("command_line_bytes"));
  EXPECT_FALSE(
      again.at("programs").at("priority-trace").contains("path_bytes"));
}

}  // namespace
