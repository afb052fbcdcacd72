// SPDX-License-Identifier: MIT
// record.json against its schema, docs/record.schema.json, with a real
// validator (Debian's python3-jsonschema): the records of labs that
// finished, were stopped, failed, were killed outright, ran as another
// account and named a path that is not UTF-8, all valid; and records made
// wrong one way each, all refused, so that the schema is seen to hold.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "read_file.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/lab_record.h"
#include "support/lab_run.h"

namespace {

namespace fs = std::filesystem;

// A lab on the stand-ins that ends by itself, its record's path; levels
// names another priority-levels.
std::string FinishedLab(const Folder& folder, const std::string& name,
                        const std::string& words,
                        const std::vector<std::string>& more, int expectedExit,
                        const std::string& levels = "") {
  Folder state;
  const std::string dir = folder / name;
  std::vector<std::string> command = StandInLab(dir, 2, more);
  EXPECT_EQ(command[7], "--levels");
  if (!levels.empty()) command[8] = levels;
  const RunResult lab = RunProgram(command, StandIn(words, state));
  EXPECT_EQ(lab.exitCode, expectedExit) << name << ": " << lab.err;
  return dir + "/record.json";
}

// A lab on the stand-ins sent signal once its second run hangs.
std::string SignalledLab(const Folder& folder, const std::string& name,
                         int signal) {
  Folder state;
  const std::string dir = folder / name;
  const pid_t lab = StartLab(StandInLab(dir, 3), StandIn("hang-at=2", state),
                             folder / (name + ".out"));
  EXPECT_GT(lab, 0);
  EXPECT_TRUE(AwaitWhileRunning(lab, state / "hanging"))
      << ReadFile(folder / (name + ".out"));
  kill(lab, signal);
  int status = 0;
  EXPECT_EQ(waitpid(lab, &status, 0), lab);
  return dir + "/record.json";
}

TEST(RecordSchema, HoldsForTheRecordsOfRealLabs) {
  std::string why;
  if (!CanValidateRecords(why)) GTEST_SKIP() << why;
  Folder folder;
  const std::string program = folder / "stand-in\xff";
  fs::copy_file(LAB_STAND_IN, program);
  fs::permissions(program, fs::perms::owner_all);
  std::vector<std::string> records = {
      FinishedLab(folder, "finished", "",
                  {"--processors", "1,8192", "--order", "blocks"}, 0),
      FinishedLab(folder, "failed", "levels-fail,fail-at=1", {}, 1),
      FinishedLab(folder, "bytes", "", {}, 0, program),
      SignalledLab(folder, "stopped", SIGTERM),
      SignalledLab(folder, "killed", SIGKILL)};
  if (geteuid() == 0 && getpwnam("nobody") != nullptr) {
    records.push_back(
        FinishedLab(folder, "as-nobody", "", {"--user", "nobody"}, 0));
  }
  // The records are what their names say.
  EXPECT_EQ(ReadRecord(folder / "finished").at("ending"), "finished");
  EXPECT_EQ(ReadRecord(folder / "stopped").at("ending"), "stopped by SIGTERM");
  EXPECT_EQ(ReadRecord(folder / "killed").at("ending"), "running");
  EXPECT_TRUE(ReadRecord(folder / "bytes")
                  .at("programs")
                  .at("priority-levels")
                  .contains("path_bytes"));
  const RunResult verdict = ValidateRecords(records);
  EXPECT_EQ(verdict.exitCode, 0) << verdict.out << verdict.err;
  EXPECT_EQ(verdict.out, "");
}

// A record made wrong in one way, and what the validator must name.
struct WrongCase {
  const char* name;
  std::function<void(Json&)> spoil;
  const char* where;  // the path the fault is at, as the validator names it
};

void PrintTo(const WrongCase& c, std::ostream* os) { *os << c.name; }

class WrongRecord : public ::testing::TestWithParam<WrongCase> {};

TEST_P(WrongRecord, IsRefused) {
  std::string why;
  if (!CanValidateRecords(why)) GTEST_SKIP() << why;
  Folder folder;
  const std::string path =
      FinishedLab(folder, "lab", "fail-at=1", {"--nice", "10,15"}, 1);
  Json record = ReadRecord(folder / "lab");
  ASSERT_TRUE(ValidateRecords({path}).out.empty())
      << ValidateRecords({path}).out;
  GetParam().spoil(record);
  const std::string wrong = folder / "wrong.json";
  std::ofstream(wrong) << record.dump(2);
  const RunResult verdict = ValidateRecords({wrong});
  EXPECT_EQ(verdict.exitCode, 1) << verdict.out << verdict.err;
  EXPECT_NE(verdict.out.find(wrong + ": " + GetParam().where),
            std::string::npos)
      << verdict.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrongRecord,
    ::testing::Values(
        WrongCase{"NoSteps", [](Json& r) { r.erase("steps"); }, "/: "},
        WrongCase{"AnUnknownEnding", [](Json& r) { r["ending"] = "done"; },
                  "/ending: "},
        WrongCase{"AnOlderFormat",
                  [](Json& r) { r["format"]["record_json"] = 1; },
                  "/format/record_json: "},
        WrongCase{"AStepsFilesNotAList",
                  [](Json& r) { r["steps"][0]["files"] = 3; },
                  "/steps/0/files: "},
        WrongCase{"AStepsFileOutsideItsFolders",
                  [](Json& r) { r["steps"][0]["files"][0] = "../x"; },
                  "/steps/0/files/0: "},
        WrongCase{"AKeyAStepDoesNotHave",
                  [](Json& r) { r["steps"][0]["extra"] = 1; }, "/steps/0: "},
        WrongCase{"AModelStepWithARun",
                  [](Json& r) { r["steps"][0]["run"] = 1; }, "/steps/0: "},
        WrongCase{"ARunStepWithoutItsRun",
                  [](Json& r) { r["steps"][2].erase("run"); }, "/steps/2: "},
        WrongCase{"AnEndedStepWithoutItsEnd",
                  [](Json& r) { r["steps"][1]["ended"] = nullptr; },
                  "/steps/1/ended: "},
        WrongCase{
            "AHashThatIsNoSha256",
            [](Json& r) { r["programs"]["priority-trace"]["sha256"] = "0123"; },
            "/programs/priority-trace/sha256: "},
        WrongCase{"NoHashAndNoWhy",
                  [](Json& r) {
                    Json& program = r["programs"]["priority-trace"];
                    program["sha256"] = nullptr;
                    program.erase("sha256_not_computed");
                  },
                  "/programs/priority-trace: "},
        WrongCase{"AnIdentityOfAnotherForm",
                  [](Json& r) {
                    r["programs"]["priority-lab"]["identity"] = "1.3.0";
                  },
                  "/programs/priority-lab/identity: "},
        WrongCase{"AnEndedSetupWithoutItsOutcome",
                  [](Json& r) { r["setups"][1].erase("runs_finished"); },
                  "/setups/1: "},
        WrongCase{"AnEndedLabWithoutItsEnd",
                  [](Json& r) { r["ended"] = nullptr; }, "/ended: "},
        WrongCase{"AFailedRunWithoutItsFault",
                  [](Json& r) { r["failed_runs"][0].erase("fault"); },
                  "/failed_runs/0: "},
        WrongCase{"ALoadOfTwoFigures",
                  [](Json& r) {
                    r["load_average"]["start"] = Json::array({1.0, 2.0});
                  },
                  "/load_average/start: "},
        WrongCase{"ASchedulerSettingOfAnotherName",
                  [](Json& r) { r["scheduler"]["rr_timeslice"] = 100; },
                  "/scheduler: "}),
    CaseName());

// Keys may be added at the top level (the schema is open there), and each
// nested object refuses what it does not describe.
TEST(RecordSchema, IsOpenAtTheTopOnly) {
  std::string why;
  if (!CanValidateRecords(why)) GTEST_SKIP() << why;
  Folder folder;
  const std::string path = FinishedLab(folder, "lab", "", {}, 0);
  Json record = ReadRecord(folder / "lab");
  record["a_key_added_later"] = Json::array({1, 2});
  const std::string more = folder / "more.json";
  std::ofstream(more) << record.dump();
  const RunResult verdict = ValidateRecords({path, more});
  EXPECT_EQ(verdict.exitCode, 0) << verdict.out;
}

}  // namespace
