// SPDX-License-Identifier: MIT
// priority-lab's record.json and its order of steps, with stand-ins for
// the programs: what the record says of the machine, the programs and each
// set-up, checked against the system itself; the order interleaved or in
// blocks; the record there while the lab runs, and completed when stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

std::string Utc(time_t when) {
  tm utc;
  gmtime_r(&when, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// YYYY-mm-ddTHH:MM:SSZ, digits where digits go.
bool IsUtcIso(const std::string& text) {
  const std::string form = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != form.size()) return false;
  for (std::size_t at = 0; at < form.size(); ++at) {
    const bool digit = text[at] >= '0' && text[at] <= '9';
    if (form[at] == 'd' ? !digit : text[at] != form[at]) return false;
  }
  return true;
}

// The lab on the stand-ins, in dir, with the options given after.
std::vector<std::string> LabCommand(const std::string& dir,
                                    const std::vector<std::string>& more) {
  std::vector<std::string> command = {PRIORITY_LAB, "-o",         dir,
                                      "--program",  LAB_STAND_IN, "--levels",
                                      LAB_STAND_IN};
  command.insert(command.end(), more.begin(), more.end());
  return command;
}

std::string FirstLine(const std::string& path) {
  const std::string text = ReadFile(path);
  return text.substr(0, text.find('\n'));
}

std::string OwnCpuList() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::string list;
  int from = -1;
  for (int cpu = 0; cpu <= CPU_SETSIZE; ++cpu) {
    const bool in = cpu < CPU_SETSIZE && CPU_ISSET(cpu, &set);
    if (in && from < 0) from = cpu;
    if (!in && from >= 0) {
      if (!list.empty()) list += ",";
      list += std::to_string(from);
      if (cpu - 1 > from) list += "-" + std::to_string(cpu - 1);
      from = -1;
    }
  }
  return list;
}

#ifdef LAB_HASHES
// The file's SHA-256 as coreutils' sha256sum gives it.
std::string Sha256Sum(const std::string& path) {
  const RunResult sum = RunProgram({"sha256sum", "--", path});
  EXPECT_EQ(sum.exitCode, 0) << sum.err;
  return sum.out.substr(0, sum.out.find(' '));
}
#endif

// A program's record holds its file's hash, or says why it has none.
void ExpectHashOf(const Json& program, const std::string& path) {
  const Json& sha256 = program.at("sha256");
#ifdef LAB_HASHES
  EXPECT_EQ(sha256, Sha256Sum(path)) << path;
  EXPECT_FALSE(program.contains("sha256_not_computed"));
#else
  EXPECT_TRUE(sha256.is_null()) << path;
  EXPECT_NE(program.at("sha256_not_computed")
                .get<std::string>()
                .find("without OpenSSL"),
            std::string::npos);
#endif
}

TEST(LabRecord, SaysWhereWhenAndWithWhatTheLabMeasured) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const std::vector<std::string> command =
      LabCommand(dir, {"-n", "2", "--processors", "1,8192", "--nice", "10"});
  const time_t before = time(nullptr);
  const RunResult lab = RunProgram(command);
  const time_t after = time(nullptr);
  ASSERT_EQ(lab.exitCode, 0) << lab.err;
  const Json record = ReadRecord(dir);
  ASSERT_TRUE(record.is_object());

  // When, as UTC in ISO 8601, within the test's own clock.

  const std::string started = record.at("started"), ended = record.at("ended");
  EXPECT_TRUE(IsUtcIso(started)) << started;
  EXPECT_TRUE(IsUtcIso(ended)) << ended;
  EXPECT_LE(Utc(before), started);
  EXPECT_LE(started, ended);
  EXPECT_LE(ended, Utc(after));
  EXPECT_EQ(record.at("ending"), "finished");
  EXPECT_EQ(record.at("command_line"), Json(command));

  // With what: each program's path, the lab's own version and real path.
  const Json& programs = record.at("programs");
  EXPECT_EQ(programs.at("priority-lab").at("version"),
            PRIORITY_TRACE_VERSION_TEXT);
  char real[PATH_MAX];
  ASSERT_NE(realpath(PRIORITY_LAB, real), nullptr);
  EXPECT_EQ(programs.at("priority-lab").at("path"), real);
  for (const char* name : {"priority-trace", "priority-levels"}) {
    EXPECT_EQ(programs.at(name).at("path"), LAB_STAND_IN) << name;
    // No build of this project: no version, whatever its name.
    EXPECT_TRUE(programs.at(name).at("version").is_null()) << name;
    EXPECT_EQ(programs.at(name).at("identity"), "not a build of this project");
    EXPECT_EQ(programs.at(name).at("size"), fs::file_size(LAB_STAND_IN));
    ExpectHashOf(programs.at(name), LAB_STAND_IN);
    EXPECT_FALSE(programs.at(name).contains("copy_for_user"));
  }
  // The lab's own file, as it ran, and what it holds of its build.
  const Json& own = programs.at("priority-lab");
  ExpectHashOf(own, PRIORITY_LAB);
  const std::string identity = own.at("identity");
  EXPECT_EQ(identity.rfind(std::string("priority-trace-build: priority-lab ") +
                               PRIORITY_TRACE_VERSION_TEXT + " ",
                           0),
            0u)
      << identity;
  EXPECT_EQ(identity,
            "priority-trace-build: priority-lab " +
                own.at("version").get<std::string>() + " " +
                own.at("commit").get<std::string>() +
                (own.at("tree_changed").get<bool>() ? "+changes" : ""));

  // Where: the kernel, the processors and the scheduler as the system
  // tells them to this test.
  utsname names;
  ASSERT_EQ(uname(&names), 0);
  const Json& kernel = record.at("kernel");
  EXPECT_EQ(kernel.at("release"), names.release);
  EXPECT_EQ(kernel.at("machine"), names.machine);
  EXPECT_EQ(kernel.at("command_line"), FirstLine("/proc/cmdline"));
  const Json& processors = record.at("processors");
  EXPECT_EQ(processors.at("online"), sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_EQ(processors.at("online_list"),
            FirstLine("/sys/devices/system/cpu/online"));
  EXPECT_EQ(processors.at("lab_affinity"), OwnCpuList());
  EXPECT_TRUE(processors.at("model").is_string());
  const Json& scheduler = record.at("scheduler");
  int settings = 0;
  for (const auto& entry : fs::directory_iterator("/proc/sys/kernel")) {
    const std::string name = entry.path().filename();
    if (name.rfind("sched_", 0) != 0) continue;
    if (access(entry.path().c_str(), R_OK) != 0) continue;
    ++settings;
    ASSERT_TRUE(scheduler.contains(name)) << name;
    const Json& value = scheduler.at(name);
    if (name == "sched_autogroup_enabled") {
      // The machine's to change while the lab runs (the lab's own
      // --autogroup does, in tests beside this one): a setting, not a
      // figure to match.
      EXPECT_TRUE(value == 0 || value == 1) << value.dump();
      continue;
    }
    EXPECT_EQ(value.is_string() ? value.get<std::string>() : value.dump(),
              FirstLine(entry.path()))
        << name;
  }
  EXPECT_EQ(static_cast<int>(scheduler.size()) -
                static_cast<int>(scheduler.contains("base_slice_ns")),
            settings);
  for (const char* when : {"start", "end"}) {
    const Json& load = record.at("load_average").at(when);
    ASSERT_EQ(load.size(), 3u) << when;
    for (const Json& figure : load) EXPECT_GE(figure.get<double>(), 0) << when;
  }
  EXPECT_EQ(record.at("account").at("name"), OwnAccountName());
  EXPECT_EQ(record.at("account").at("uid"), geteuid());
  EXPECT_TRUE(record.at("user").is_null());

  // How: each set-up asked for, run or skipped and why.
  EXPECT_EQ(record.at("runs_per_setup"), 2);
  EXPECT_EQ(record.at("limits").at("timeout_s"), 600);
  EXPECT_EQ(record.at("limits").at("report_bytes"), 64 << 20);
  EXPECT_GT(record.at("limits").at("realtime_cpu_s").get<int>(), 0);
  const Json& setups = record.at("setups");
  ASSERT_EQ(setups.size(), 2u);
  EXPECT_EQ(setups[0].at("name"), "p1-nice10-other-" + OwnAccount());
  EXPECT_TRUE(setups[0].at("skipped").is_null());
  EXPECT_EQ(setups[0].at("ran"), true);
  EXPECT_EQ(setups[0].at("model"), "read");
  EXPECT_EQ(setups[0].at("runs_finished"), 2);
  EXPECT_EQ(setups[0].at("runs_failed"), 0);
  EXPECT_EQ(setups[1].at("processors"), 8192);
  EXPECT_EQ(setups[1].at("ran"), false);
  EXPECT_NE(setups[1].at("skipped").get<std::string>().find(
                "the lab may run on only"),
            std::string::npos);
}

TEST(LabRecord, NamesAFailedModel) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  RunOptions standIn;
  standIn.environment = {"LAB_STAND_IN=levels-fail",
                         "LAB_STAND_IN_STATE=" + state.path()};
  const RunResult lab = RunProgram(
      LabCommand(dir, {"-n", "1", "--processors", "1", "--nice", "10"}),
      standIn);
  EXPECT_EQ(lab.exitCode, 1) << lab.err;
  const Json record = ReadRecord(dir);
  ASSERT_EQ(record.at("setups").size(), 1u);
  EXPECT_EQ(record.at("setups")[0].at("model"),
            "failed: priority-levels: exit status 4");
}

// The priority-levels beside the lab is of its build, and has its version.
TEST(LabRecord, GivesTheVersionOfAProgramBesideTheLab) {
  Folder folder;
  const std::string dir = folder / "lab";
  const RunResult lab =
      RunProgram({PRIORITY_LAB, "-o", dir, "--program", LAB_STAND_IN, "-n", "1",
                  "--processors", "1", "--nice", "10"});
  ASSERT_EQ(lab.exitCode, 0) << lab.err;
  const Json programs = ReadRecord(dir).at("programs");
  const std::string beside =
      fs::path(PRIORITY_LAB).parent_path() / "priority-levels";
  EXPECT_EQ(programs.at("priority-levels").at("path"), beside);
  EXPECT_EQ(programs.at("priority-levels").at("version"),
            PRIORITY_TRACE_VERSION_TEXT);
  EXPECT_EQ(programs.at("priority-levels")
                .at("identity")
                .get<std::string>()
                .rfind("priority-trace-build: priority-levels ", 0),
            0u);
  EXPECT_EQ(programs.at("priority-levels").at("commit"),
            programs.at("priority-lab").at("commit"));
  ExpectHashOf(programs.at("priority-levels"), beside);
  EXPECT_TRUE(programs.at("priority-trace").at("version").is_null());
}

// A script put in the program's place is told by its hash, and never
// taken for a version of the lab's, whatever it is named.
TEST(LabRecord, TellsAFileThatIsNoBuildOfOurs) {
  Folder folder, state;
  const std::string script = folder / "priority-trace";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nexec " << LAB_STAND_IN << " \"$@\"\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  const std::string dir = folder / "lab";
  std::vector<std::string> command =
      LabCommand(dir, {"-n", "1", "--processors", "1", "--nice", "10"});
  ASSERT_EQ(command[3], "--program");
  command[4] = script;
  const RunResult lab = RunProgram(command, StandIn("", state));
  ASSERT_EQ(lab.exitCode, 0) << lab.err;
  const Json record = ReadRecord(dir);
  const Json& trace = record.at("programs").at("priority-trace");
  EXPECT_EQ(trace.at("path"), script);
  EXPECT_EQ(trace.at("identity"), "not a build of this project");
  for (const char* key : {"version", "commit", "tree_changed"}) {
    EXPECT_TRUE(trace.at(key).is_null()) << key;
  }
  ExpectHashOf(trace, script);
}

// As root with --user: both accounts, and the set-ups of each.
TEST(LabRecord, NamesTheOtherAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no account nobody";
  Folder folder;
  const std::string dir = folder / "lab";
  const RunResult lab = RunProgram(LabCommand(
      dir, {"-n", "1", "--processors", "1", "--nice", "10", "--user=nobody"}));
  ASSERT_EQ(lab.exitCode, 0) << lab.err;
  const Json record = ReadRecord(dir);
  EXPECT_EQ(record.at("account").at("name"), OwnAccountName());
  EXPECT_EQ(record.at("user").at("name"), "nobody");
  EXPECT_EQ(record.at("user").at("uid"), nobody->pw_uid);
  EXPECT_EQ(record.at("user").at("gid"), nobody->pw_gid);
  std::vector<std::string> accounts;
  for (const Json& setup : record.at("setups")) {
    accounts.push_back(setup.at("account"));
    EXPECT_EQ(setup.at("runs_finished"), 1);
  }
  EXPECT_EQ(accounts, (std::vector<std::string>{OwnAccountName(), "nobody"}));
  // The copies nobody ran are hashed as they were held, the same bytes.
  for (const char* name : {"priority-trace", "priority-levels"}) {
    const Json& program = record.at("programs").at(name);
    ASSERT_TRUE(program.contains("copy_for_user")) << name;
    const Json& copy = program.at("copy_for_user");
    ExpectHashOf(copy, LAB_STAND_IN);
    EXPECT_EQ(copy.at("identity"), "not a build of this project");
  }
}

// The steps as the record lists them: "model SETUP" or "SETUP RUN".
std::vector<std::string> Steps(const Json& record) {
  std::vector<std::string> steps;
  for (const Json& step : record.at("steps")) {
    const std::string setup = step.at("setup");
    steps.push_back(step.at("step") == "model"
                        ? "model " + setup
                        : setup + " " +
                              std::to_string(step.at("run").get<int>()));
  }
  return steps;
}

struct OrderCase {
  const char* name;
  std::vector<std::string> args;
  const char* order;
  std::vector<std::string> steps;  // A and B stand for the two set-ups
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class Order : public ::testing::TestWithParam<OrderCase> {};

TEST_P(Order, IsTakenAndRecorded) {
  Folder folder;
  const std::string dir = folder / "lab";
  std::vector<std::string> args = {"-n",     "2",      "--processors",
                                   "1,8192", "--nice", "10,15"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult lab = RunProgram(LabCommand(dir, args));
  ASSERT_EQ(lab.exitCode, 0) << lab.err;
  const std::string a = "p1-nice10-other-" + OwnAccount();
  const std::string b = "p1-nice15-other-" + OwnAccount();
  std::vector<std::string> expected;
  for (std::string step : GetParam().steps) {
    const std::size_t at = step.find_first_of("AB");
    step.replace(at, 1, step[at] == 'A' ? a : b);
    expected.push_back(step);
  }
  const Json record = ReadRecord(dir);
  EXPECT_EQ(record.at("order"), GetParam().order);
  EXPECT_EQ(Steps(record), expected);
  // runs.tsv's rows come in the order the runs were made.
  std::vector<std::string> rows;
  for (const Row& row : ReadRunsTable(dir + "/runs.tsv")) {
    rows.push_back(row.at("setup") + " " + row.at("run"));
  }
  std::vector<std::string> runs;
  for (const std::string& step : expected) {
    if (step.rfind("model ", 0) != 0) runs.push_back(step);
  }
  EXPECT_EQ(rows, runs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Order,
    ::testing::Values(
        OrderCase{"InterleavedByDefault",
                  {},
                  "interleaved",
                  {"model A", "model B", "A 1", "B 1", "A 2", "B 2"}},
        OrderCase{"Interleaved",
                  {"--order=interleaved"},
                  "interleaved",
                  {"model A", "model B", "A 1", "B 1", "A 2", "B 2"}},
        OrderCase{"Blocks",
                  {"--order", "blocks"},
                  "blocks",
                  {"model A", "A 1", "A 2", "model B", "B 1", "B 2"}}),
    CaseName());

// There from the start, and completed by a lab that was stopped.
TEST(LabRecord, IsWrittenFirstAndCompletedWhenStopped) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const pid_t lab = StartLab(
      LabCommand(dir, {"-n", "3", "--processors", "1", "--nice", "10"}),
      StandIn("hang-at=2", state), folder / "out");
  ASSERT_GT(lab, 0);
  ASSERT_TRUE(AwaitWhileRunning(lab, state / "hanging"))
      << ReadFile(folder / "out");
  const Json running = ReadRecord(dir);
  EXPECT_EQ(running.at("ending"), "running");
  EXPECT_TRUE(running.at("ended").is_null());
  // Which lab, on which boot: a reader can tell a live one from one killed.
  EXPECT_EQ(running.at("lab_process").at("pid"), lab);
  std::string boot = ReadFile("/proc/sys/kernel/random/boot_id");
  boot.erase(boot.find_last_not_of('\n') + 1);
  EXPECT_EQ(running.at("lab_process").at("boot_id"), boot);
  EXPECT_FALSE(running.at("kernel").at("release").get<std::string>().empty());
  // Rewritten after every step: the model and run 1 done, run 2 under way.
  const std::string name = "p1-nice10-other-" + OwnAccount();
  EXPECT_EQ(Steps(running),
            (std::vector<std::string>{"model " + name, name + " 1"}));
  EXPECT_EQ(running.at("unfinished_step").at("run"), 2);

  kill(lab, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(lab, &status, 0), lab);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const Json record = ReadRecord(dir);
  EXPECT_EQ(record.at("ending"), "stopped by SIGTERM");
  EXPECT_TRUE(record.at("ended").is_string());
  const std::string setup = "p1-nice10-other-" + OwnAccount();
  // The steps whose files are kept; the run the stop cut short, whose
  // files were removed, named apart.
  EXPECT_EQ(Steps(record),
            (std::vector<std::string>{"model " + setup, setup + " 1"}));
  const Json& cut = record.at("unfinished_step");
  EXPECT_EQ(cut.at("setup"), setup);
  EXPECT_EQ(cut.at("run"), 2);
  EXPECT_TRUE(cut.at("ended").is_null());
  EXPECT_TRUE(cut.at("files").empty());
  const Json& outcome = record.at("setups").at(0);
  EXPECT_EQ(outcome.at("stopped"), true);
  EXPECT_EQ(outcome.at("runs_finished"), 1);
  EXPECT_FALSE(record.at("load_average").at("end").is_null());
}

// The names under the lab's folder's reports/ and models/, sorted.
std::vector<std::string> StepFilesOnDisk(const std::string& dir) {
  std::vector<std::string> names;
  for (const char* sub : {"models", "reports"}) {
    for (const auto& entry : fs::directory_iterator(dir + "/" + sub)) {
      names.push_back(std::string(sub) + "/" +
                      entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct KillCase {
  const char* name;
  const char* words;  // the stand-in's: where it hangs, what fails first
  const char* nice;   // one set-up per value
  int runs;
  // Done when it is killed; A and B stand for nice 10 and 15 under batch.
  std::vector<std::string> steps;
  const char* unfinished;  // the step it is killed in
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

std::string NamedSetup(std::string step) {
  const std::size_t at = step.find_first_of("AB");
  if (at != std::string::npos) {
    step.replace(at, 1,
                 std::string("p1-nice") + (step[at] == 'A' ? "10" : "15") +
                     "-batch-" + OwnAccount());
  }
  return step;
}

class KilledLab : public ::testing::TestWithParam<KillCase> {};

// A lab killed outright (SIGKILL) at some moment leaves a record that is
// JSON, still "running", with its process, listing exactly the steps whose
// files are on disk, each with its times, and the step it was killed in.
TEST_P(KilledLab, LeavesARecordOfTheStepsOnDisk) {
  const KillCase& c = GetParam();
  Folder folder, state;
  const std::string dir = folder / "lab";
  // Under a umask of its own, which the lab's files, each record rewritten
  // among them, all take.
  const mode_t before = umask(027);
  const pid_t lab = StartLab(StandInLab(dir, c.runs, {"--nice", c.nice}),
                             StandIn(c.words, state), folder / "out");
  umask(before);
  ASSERT_GT(lab, 0);
  ASSERT_TRUE(AwaitWhileRunning(lab, state / "hanging"))
      << ReadFile(folder / "out");
  const std::string hanging = ReadFile(state / "hanging");
  const pid_t run = static_cast<pid_t>(std::stol(hanging));
  ASSERT_EQ(kill(lab, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(lab, &status, 0), lab);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The run goes with its lab (PR_SET_PDEATHSIG), and writes nothing more.
  EXPECT_TRUE(Ends(run));

  const Json record = ReadRecord(dir);
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record.at("ending"), "running");
  EXPECT_TRUE(record.at("ended").is_null());
  EXPECT_EQ(record.at("lab_process").at("pid"), lab);
  std::vector<std::string> expected;
  for (const std::string& step : c.steps) expected.push_back(NamedSetup(step));
  EXPECT_EQ(Steps(record), expected);

  std::vector<std::string> listed;
  for (const Json& step : record.at("steps")) {
    const std::string started = step.at("started"), ended = step.at("ended");
    EXPECT_TRUE(IsUtcIso(started)) << started;
    EXPECT_TRUE(IsUtcIso(ended)) << ended;
    EXPECT_LE(started, ended);
    EXPECT_FALSE(step.at("files").empty());
    for (const Json& file : step.at("files")) listed.push_back(file);
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, StepFilesOnDisk(dir));
  // Nothing beside but the record and the table: no next record half made.
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(dir)) {
    top.push_back(entry.path().filename().string());
  }
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"models", "record.json", "reports",
                                           "runs.tsv"}));
  // runs.tsv has a row for each run listed, in the order taken.
  std::vector<std::string> rows, runs;
  for (const Row& row : ReadRunsTable(dir + "/runs.tsv")) {
    rows.push_back(row.at("setup") + " " + row.at("run"));
  }
  for (const std::string& step : expected) {
    if (step.rfind("model ", 0) != 0) runs.push_back(step);
  }
  EXPECT_EQ(rows, runs);

  const Json& unfinished = record.at("unfinished_step");
  ASSERT_TRUE(unfinished.is_object()) << unfinished.dump();
  Json alone;
  alone["steps"] = Json::array({unfinished});
  EXPECT_EQ(Steps(alone), std::vector<std::string>{NamedSetup(c.unfinished)});
  EXPECT_TRUE(unfinished.at("ended").is_null());

  // Every record the lab wrote kept the first one's mode and owner, which
  // runs.tsv, made as it was, has too.
  struct stat made, table;
  ASSERT_EQ(stat((dir + "/record.json").c_str(), &made), 0);
  ASSERT_EQ(stat((dir + "/runs.tsv").c_str(), &table), 0);
  EXPECT_EQ(made.st_mode, table.st_mode);
  EXPECT_EQ(made.st_mode & 07777, 0640u);
  EXPECT_EQ(made.st_uid, table.st_uid);
  EXPECT_EQ(made.st_gid, table.st_gid);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KilledLab,
    ::testing::Values(
        KillCase{"InTheFirstRun", "hang-at=1", "10", 2, {"model A"}, "A 1"},
        KillCase{"AfterAFailedRun",
                 "fail-at=1,hang-at=3",
                 "10",
                 3,
                 {"model A", "A 1", "A 2"},
                 "A 3"},
        KillCase{"InTheSecondRound",
                 "hang-at=3",
                 "10,15",
                 2,
                 {"model A", "model B", "A 1", "B 1"},
                 "A 2"}),
    CaseName());

// Bytes from outside: escaped by the library, ill-formed UTF-8 replaced,
// and the record still JSON.
TEST(LabRecord, KeepsOutsideTextAsJson) {
  Folder folder;
  const std::string name = "lab \"\x1b]0;x\a\n\\ \xce\xbb";
  const std::vector<std::string> command = LabCommand(
      folder / name, {"-n", "1", "--processors", "1", "--nice", "10"});
  ASSERT_EQ(RunProgram(command).exitCode, 0);
  const std::string text = ReadFile(folder / name + "/record.json");
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(text.find("\\u001b]0;x\\u0007\\n\\\\ \xce\xbb"), std::string::npos);
  EXPECT_EQ(ReadRecord(folder / name).at("command_line")[2], folder / name);

  const std::string stray = "lab\xff";
  ASSERT_EQ(RunProgram(LabCommand(folder / stray, {"-n", "1", "--processors",
                                                   "1", "--nice", "10"}))
                .exitCode,
            0);
  EXPECT_EQ(ReadRecord(folder / stray).at("command_line")[2],
            folder / "lab\xef\xbf\xbd");
}

}  // namespace
