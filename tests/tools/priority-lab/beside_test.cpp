// SPDX-License-Identifier: MIT
// What runs beside the lab's runs: --beside's entries as it reads and names
// them, and the busy programs started with each run and ended with it,
// whatever ends the lab, with the autogroup setting and the control groups
// as they were.
#include "run/beside.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "quiet_processor.h"
#include "read_file.h"
#include "results/beside_model.h"
#include "run/sampler.h"
#include "setup/options.h"
#include "setup/setups.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/lab_run.h"
#include "support/lab_text.h"

extern char** environ;

namespace {

bool RunningAsRoot() { return geteuid() == 0; }

// ---- The entries.

struct EntryCase {
  const char* name;
  const char* text;
  BesideEntry entry;     // as read
  const char* again;     // BesideText of it
  const char* namePart;  // BesideNamePart of it, autogroup as found
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class BesideEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(BesideEntries, AreReadAndNamedAsWritten) {
  const EntryCase& c = GetParam();
  BesideEntry entry;
  EXPECT_EQ(ParseBesideEntry("--beside", c.text, entry), "");
  EXPECT_EQ(entry, c.entry);
  EXPECT_EQ(BesideText(entry), c.again);
  EXPECT_EQ(BesideNamePart(entry, -1), c.namePart);
}

BesideEntry Entry(int count, bool session, int nice, int weight) {
  BesideEntry entry;
  entry.count = count;
  entry.session = session;
  entry.nice = nice;
  entry.weight = weight;
  return entry;
}

INSTANTIATE_TEST_SUITE_P(
    Taken, BesideEntries,
    ::testing::Values(
        EntryCase{"Nothing", "0", Entry(0, false, 0, 0), "0", ""},
        EntryCase{"One", "1", Entry(1, false, 0, 0), "1", "-beside1"},
        EntryCase{"Session", "4@session", Entry(4, true, 0, 0), "4@session",
                  "-beside4s"},
        EntryCase{"Nice", "2@nice=-5", Entry(2, false, -5, 0), "2@nice=-5",
                  "-beside2n-5"},
        EntryCase{"NiceZeroIsTheDefault", "2@nice=0", Entry(2, false, 0, 0),
                  "2", "-beside2"},
        EntryCase{"Group", "1@cgroup=300", Entry(1, false, 0, 300),
                  "1@cgroup=300", "-beside1g300"},
        EntryCase{"EveryQualifierInAnyOrder", "3@cgroup=1@nice=19@session",
                  Entry(3, true, 19, 1), "3@session@nice=19@cgroup=1",
                  "-beside3sn19g1"},
        EntryCase{"TheMost", "64@cgroup=10000", Entry(64, false, 0, 10000),
                  "64@cgroup=10000", "-beside64g10000"}),
    CaseName());

struct RefusedCase {
  const char* name;
  const char* text;
  const char* problem;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedEntries : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedEntries, SayWhy) {
  const RefusedCase& c = GetParam();
  BesideEntry entry;
  EXPECT_EQ(ParseBesideEntry("--beside", c.text, entry), c.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, RefusedEntries,
    ::testing::Values(
        RefusedCase{"Empty", "",
                    "--beside takes a number of busy programs from 0 to 64, "
                    "not \"\""},
        RefusedCase{"TooMany", "65",
                    "--beside takes a number of busy programs from 0 to 64, "
                    "not \"65\""},
        RefusedCase{"NoCount", "@session",
                    "--beside takes a number of busy programs from 0 to 64, "
                    "not \"\""},
        RefusedCase{"UnknownQualifier", "1@other",
                    "--beside takes N, N@session, N@nice=K or "
                    "N@cgroup=WEIGHT, not \"1@other\""},
        RefusedCase{"SessionWithAValue", "1@session=1",
                    "--beside takes N, N@session, N@nice=K or "
                    "N@cgroup=WEIGHT, not \"1@session=1\""},
        RefusedCase{"NiceWithoutAValue", "1@nice",
                    "--beside takes N, N@session, N@nice=K or "
                    "N@cgroup=WEIGHT, not \"1@nice\""},
        RefusedCase{"EmptyQualifier", "1@",
                    "--beside takes N, N@session, N@nice=K or "
                    "N@cgroup=WEIGHT, not \"1@\""},
        RefusedCase{"NiceOutOfRange", "1@nice=20",
                    "--beside takes nice values from -20 to 19, not \"20\""},
        RefusedCase{"WeightZero", "1@cgroup=0",
                    "--beside takes a cpu.weight from 1 to 10000, not \"0\""},
        RefusedCase{"WeightTooGreat", "1@cgroup=10001",
                    "--beside takes a cpu.weight from 1 to 10000, not "
                    "\"10001\""},
        RefusedCase{"Twice", "1@session@session",
                    "--beside takes session once in an entry, not "
                    "\"1@session@session\""},
        RefusedCase{"NothingQualified", "0@session",
                    "--beside takes 0 alone, not \"0@session\""},
        RefusedCase{"Escaped", "1@\x1b[2J",
                    "--beside takes N, N@session, N@nice=K or "
                    "N@cgroup=WEIGHT, not \"1@\\x1b[2J\""}),
    CaseName());

TEST(BesideNames, TheAutogroupSettingTheLabSetsIsInTheName) {
  EXPECT_EQ(BesideNamePart(Entry(1, true, 0, 0), 1), "-beside1s-autogroup-on");
  EXPECT_EQ(BesideNamePart(Entry(0, false, 0, 0), 0), "-autogroup-off");
}

TEST(BesideNames, AWeightIsSharesAsSystemdConvertsIt) {
  EXPECT_EQ(SharesOfWeight(100), 1024);
  EXPECT_EQ(SharesOfWeight(300), 3072);
  EXPECT_EQ(SharesOfWeight(1), 10);
}

// ---- Where /proc says each was, as the model is given it.

TEST(BesideWhere, ControlGroupLinesAsPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"1:cpu:/", "/"},
      {"4:cpu,cpuacct:/user.slice/a", "/user.slice/a"},
      {"0::/lab/priority-lab-7-300", "/lab/priority-lab-7-300"},
      {"", "/"},
      {"1:cpu:", "/"},
      {"no colon", "/"}};
  for (const auto& [line, path] : cases) {
    EXPECT_EQ(ControlGroupPath(line), path) << line;
  }
}

TEST(BesideWhere, AutogroupsByNameAndNice) {
  std::string name;
  int nice = 99;
  EXPECT_TRUE(ParseAutogroup("/autogroup-885 nice 0", name, nice));
  EXPECT_EQ(name, "/autogroup-885");
  EXPECT_EQ(nice, 0);
  EXPECT_TRUE(ParseAutogroup("/autogroup-12 nice -5", name, nice));
  EXPECT_EQ(name, "/autogroup-12");
  EXPECT_EQ(nice, -5);
  EXPECT_FALSE(ParseAutogroup("", name, nice));
  EXPECT_FALSE(ParseAutogroup("/autogroup-3", name, nice));
  EXPECT_FALSE(ParseAutogroup("autogroup-3 nice 0", name, nice));
}

// A run's workers and two busy programs in a group the lab made: the model
// is given seven workers and two busy tasks, the busy ones in that group at
// its weight, the workers in the program's autogroup.
TEST(BesideWhere, TheRunsHierarchyHoldsTheGroupMadeAtItsWeight) {
  ::Setup setup;
  setup.processors = 1;
  setup.beside = Entry(2, false, 5, 300);
  RunSample sample;
  sample.taken = true;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    sample.levels[rank].placed = FairThread(rank);
  }
  BesideFacts facts;
  facts.programAutogroup = "/autogroup-9 nice 0";
  facts.programCgroup = "1:cpu:/";
  facts.pids = {100, 101};
  facts.autogroups = {"/autogroup-9 nice 0", "/autogroup-9 nice 0"};
  facts.cgroups = {"1:cpu:/priority-lab-7-300", "1:cpu:/priority-lab-7-300"};
  facts.group = "/sys/fs/cgroup/cpu/priority-lab-7-300";
  facts.weight = "cpu.shares 3072";
  facts.autogroupEnabled = 1;
  const Hierarchy hierarchy = HierarchyOfRun(setup, sample, facts);
  ASSERT_EQ(hierarchy.tasks.size(), static_cast<std::size_t>(WORKER_COUNT) + 2);
  const HierarchyTask& busy = hierarchy.tasks.back();
  ASSERT_GE(busy.group, 0);
  const TaskGroup& group = hierarchy.groups[busy.group];
  EXPECT_EQ(group.name, "/priority-lab-7-300");
  EXPECT_EQ(group.weight, 3072);
  EXPECT_EQ(hierarchy.tasks[WORKER_COUNT].group, busy.group);
  const HierarchyTask& worker = hierarchy.tasks.front();
  ASSERT_GE(worker.group, 0);
  EXPECT_EQ(hierarchy.groups[worker.group].name, "/autogroup-9");
  // Off, the workers are in the root group, the busy ones still in theirs.
  facts.autogroupEnabled = 0;
  const Hierarchy off = HierarchyOfRun(setup, sample, facts);
  EXPECT_EQ(off.tasks.front().group, -1);
  ASSERT_GE(off.tasks.back().group, 0);
  EXPECT_EQ(off.groups[off.tasks.back().group].weight, 3072);
  // Under v2 the program's own group at its weight, the busy programs' one
  // beside it at theirs: cpu.weight 100 is the kernel's 1024.
  facts.programCgroup = "0::/lab";
  facts.programWeight = "cpu.weight 200";
  facts.cgroups = {"0::/priority-lab-7-300", "0::/priority-lab-7-300"};
  facts.weight = "cpu.weight 300";
  const Hierarchy v2 = HierarchyOfRun(setup, sample, facts);
  ASSERT_GE(v2.tasks.front().group, 0);
  EXPECT_EQ(v2.groups[v2.tasks.front().group].name, "/lab");
  EXPECT_EQ(v2.groups[v2.tasks.front().group].weight, 2048);
  ASSERT_GE(v2.tasks.back().group, 0);
  EXPECT_EQ(v2.groups[v2.tasks.back().group].weight, 3072);
}

// ---- The sampler's reading of them.

// The sampler reads a busy program beside threads that pin themselves: over
// the window the threads ran in, the busy program had at most the window
// (one process on one processor), the program at least its threads' run
// time and at most all it used.
TEST(BesideSampler, ReadsABusyProgramOverTheThreadsWindow) {
  const std::vector<int> cpus = AllowedProcessors();
  if (cpus.size() < 2) GTEST_SKIP() << "needs 2 processors";
  const pid_t busy = fork();
  if (busy == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpus[1], &one);
    sched_setaffinity(0, sizeof one, &one);
    for (volatile unsigned long turn = 0;; turn = turn + 1) {
    }
  }
  ASSERT_GT(busy, 0);
  std::string list;
  for (int index = 0; index < WORKER_COUNT; ++index) {
    list += (index ? "," : "") + std::to_string(cpus[0]);
  }
  std::vector<std::string> words = {PINNED_THREADS, "0.3", list};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  Sampler sampler;
  sampler.WatchBeside({busy});
  pid_t pid = 0;
  const auto spawned = std::chrono::steady_clock::now();
  ASSERT_EQ(
      posix_spawn(&pid, PINNED_THREADS, nullptr, nullptr, argv.data(), environ),
      0);
  sampler.Start(pid, {cpus[0]}, cpus);
  int status = 0;
  rusage usage = {};
  wait4(pid, &status, 0, &usage);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - spawned)
          .count();
  const RunSample sample = sampler.Stop();
  kill(busy, SIGKILL);
  waitpid(busy, nullptr, 0);
  const double used = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                      usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  ASSERT_EQ(sample.failure, "");
  const BesideSample& beside = sample.beside;
  ASSERT_EQ(beside.busy.size(), 1u);
  EXPECT_GT(beside.window, 0.0);
  EXPECT_GT(beside.busy[0], 0.0);
  EXPECT_LE(beside.busy[0], beside.window * 1.01 + 0.001);
  double levels = 0;
  for (const SampledLevel& level : sample.levels) levels += level.run;
  EXPECT_GE(beside.program, levels - 1e-6);
  // rusage counts in ticks of the scheduler's clock: a little either way.
  EXPECT_LE(beside.program, used + 0.02);
  // Within the run: from its spawn to its reaping, and a period more for
  // the sweep that found it ended; and, the threads sharing one processor,
  // no shorter than their run time (made before the first sample too, the
  // window begins with the reading before the spawn).
  EXPECT_LE(beside.window, wall + sample.period);
  EXPECT_GE(beside.window, levels * 0.99);
  // The window while all seven ran lies within that one, and the busy
  // program had at most it; the levels' time in it is theirs in the whole,
  // and with the end wait after it no longer than the whole.
  EXPECT_GT(beside.allRan, 0.0);
  EXPECT_LE(beside.allRan + beside.endWait, beside.window + 1e-9);
  ASSERT_EQ(beside.allRanBusy.size(), 1u);
  EXPECT_GE(beside.allRanBusy[0], 0.0);
  EXPECT_LE(beside.allRanBusy[0], beside.allRan * 1.01 + 0.001);
  EXPECT_LE(beside.allRanBusy[0], beside.busy[0] + 1e-9);
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    EXPECT_GE(beside.allRanLevels[rank], 0.0) << rank;
    EXPECT_LE(beside.allRanLevels[rank], sample.levels[rank].run + 1e-9)
        << rank;
  }
}

// ---- The busy programs' lives.

std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  const std::string list =
      ReadFile("/proc/" + std::to_string(parent) + "/task/" +
               std::to_string(parent) + "/children");
  const char* at = list.c_str();
  for (char* end = nullptr;; at = end) {
    const long pid = std::strtol(at, &end, 10);
    if (end == at) break;
    const std::string comm = ReadFile("/proc/" + std::to_string(pid) + "/comm");
    if (comm == name + "\n") found.push_back(static_cast<pid_t>(pid));
  }
  return found;
}

int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
}

// The lab's control groups left in the place it makes them.
std::vector<std::string> GroupsLeft(const GroupPlace& place, pid_t lab) {
  std::vector<std::string> left;
  if (place.version == 0) return left;
  const std::string prefix = "priority-lab-" + std::to_string(lab) + "-";
  for (const auto& entry : std::filesystem::directory_iterator(place.folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) left.push_back(name);
  }
  return left;
}

struct LifeCase {
  const char* name;
  const char* beside;
  int signal;
  bool flipAutogroup;  // run under the autogroup setting not found (root)
};

void PrintTo(const LifeCase& c, std::ostream* os) { *os << c.name; }

class BusyPrograms : public ::testing::TestWithParam<LifeCase> {};

// The run hangs with its busy programs running beside it; the lab is ended
// by the signal, and takes each busy program with it, its guardian writes
// the autogroup setting back and no group of the lab's is left.
TEST_P(BusyPrograms, EndWithTheLabWhateverEndsIt) {
  const LifeCase& c = GetParam();
  const int found = AutogroupNow();
  if (c.flipAutogroup && (!RunningAsRoot() || found < 0)) {
    GTEST_SKIP() << "changing kernel.sched_autogroup_enabled needs root and a "
                    "kernel that has it";
  }
  const GroupPlace place = FindGroupPlace();
  BesideEntry entry;
  ASSERT_EQ(ParseBesideEntry("--beside", c.beside, entry), "");
  if (entry.weight != 0 && place.version == 0) {
    GTEST_SKIP() << "no control group can be made here: " << place.why;
  }
  Folder folder, state;
  const std::string dir = folder / "lab";
  std::vector<std::string> more = {"--beside", c.beside, "--nice", "0"};
  if (c.flipAutogroup) {
    more.insert(more.end(), {"--autogroup", found ? "off" : "on"});
  }
  const pid_t lab = StartLab(StandInLab(dir, 1, more),
                             StandIn("hang-at=1", state), folder / "out");
  ASSERT_TRUE(AwaitWhileRunning(lab, state / "hanging"))
      << ReadFile(folder / "out");
  const std::vector<pid_t> busy = ChildrenNamed(lab, "priority-busy");
  const std::vector<pid_t> guardian = ChildrenNamed(lab, "lab-guardian");
  EXPECT_EQ(busy.size(), static_cast<std::size_t>(entry.count));
  EXPECT_EQ(guardian.size(), entry.weight != 0 || c.flipAutogroup ? 1u : 0u);
  if (c.flipAutogroup) {
    EXPECT_EQ(AutogroupNow(), found ? 0 : 1);
  }
  if (entry.weight != 0) {
    EXPECT_EQ(GroupsLeft(place, lab).size(), 1u);
  }
  for (const pid_t pid : busy) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    EXPECT_NE(stat.find("(priority-busy) R"), std::string::npos) << stat;
  }
  kill(lab, c.signal);
  EXPECT_EQ(WaitFor(lab), c.signal == SIGKILL ? 256 + SIGKILL : 128 + c.signal);
  for (const pid_t pid : busy) {
    const bool ended = Ends(pid);
    if (!ended) kill(pid, SIGKILL);
    EXPECT_TRUE(ended) << pid;
  }
  for (const pid_t pid : guardian) EXPECT_TRUE(Ends(pid));
  EXPECT_EQ(AutogroupNow(), found);
  EXPECT_EQ(GroupsLeft(place, lab), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Endings, BusyPrograms,
    ::testing::Values(
        LifeCase{"SigtermSameSession", "2", SIGTERM, false},
        LifeCase{"SigkillSameSession", "2", SIGKILL, false},
        LifeCase{"SigtermSessions", "2@session", SIGTERM, false},
        LifeCase{"SigkillSessions", "2@session", SIGKILL, false},
        LifeCase{"SigtermGroup", "1@cgroup=300", SIGTERM, false},
        LifeCase{"SigkillGroupAutogroupChanged", "1@cgroup=300", SIGKILL, true},
        LifeCase{"SigtermAutogroupChanged", "1@nice=5", SIGTERM, true},
        LifeCase{"SigkillAutogroupChanged", "1@session", SIGKILL, true}),
    CaseName());

// A lab that finishes ends its busy programs with each run: the record
// names them, none is left, and the autogroup setting is as found.
TEST(BusyPrograms, AFinishedLabLeavesNoneAndRecordsEach) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const int found = AutogroupNow();
  const RunResult lab =
      RunProgram(StandInLab(dir, 2, {"--beside", "0,2@session,1@nice=3"}),
                 // Long enough for the sampler to read more than once.
                 StandIn("spin", state));
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const nlohmann::json record =
      nlohmann::json::parse(ReadFile(dir + "/record.json"));
  int runsBeside = 0;
  for (const auto& step : record.at("steps")) {
    if (!step.contains("beside")) continue;
    ++runsBeside;
    const std::string setup = step.at("setup");
    const auto& busy = step.at("beside").at("busy");
    EXPECT_EQ(busy.size(),
              setup.find("beside2s") != std::string::npos ? 2u : 1u)
        << setup;
    for (const auto& one : busy) {
      const pid_t pid = one.at("pid").get<pid_t>();
      EXPECT_TRUE(Ends(pid)) << pid;
      if (found == 1 && setup.find("beside2s") != std::string::npos) {
        // Each in a session of its own: an autogroup that is not the run's.
        EXPECT_NE(one.at("autogroup"),
                  step.at("beside").at("program").at("autogroup"));
      }
    }
  }
  // Two set-ups with busy programs, two runs each; the one without none.
  EXPECT_EQ(runsBeside, 4);
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 6u);
  for (const Row& row : rows) {
    const bool none = row.at("beside") == "0";
    EXPECT_EQ(row.at("setup").find("-beside") == std::string::npos, none);
    EXPECT_EQ(row.at("beside_shares") == "-", none) << row.at("setup");
  }
  EXPECT_EQ(AutogroupNow(), found);
}

// As root the lab sets the setting asked for, run by run, and the record
// says what it found, that it changed it and that it was found again.
TEST(BusyPrograms, TheRecordSaysWhatWasChangedAndRestored) {
  const int found = AutogroupNow();
  if (!RunningAsRoot() || found < 0) {
    GTEST_SKIP() << "changing kernel.sched_autogroup_enabled needs root and a "
                    "kernel that has it";
  }
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab =
      RunProgram(StandInLab(dir, 1, {"--beside", "1", "--autogroup", "on,off"}),
                 StandIn("spin", state));
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  EXPECT_EQ(AutogroupNow(), found);
  const nlohmann::json record =
      nlohmann::json::parse(ReadFile(dir + "/record.json"));
  const auto& autogroup = record.at("beside").at("autogroup");
  EXPECT_EQ(autogroup.at("found"), found);
  EXPECT_EQ(autogroup.at("changed_by_lab"), true);
  EXPECT_EQ(autogroup.at("restored"), true);
  EXPECT_TRUE(autogroup.at("guardian_pid").is_number());
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 2u);
  for (const Row& row : rows) {
    const bool on = row.at("setup").find("-autogroup-on") != std::string::npos;
    EXPECT_EQ(row.at("autogroup"), on ? "1" : "0") << row.at("setup");
  }
}

// Where the machine lets the lab make no control group (an ordinary
// account, a tree without the cpu controller), a set-up that asks for one
// is skipped, saying why, and the others run.
TEST(BusyPrograms, AGroupThatCannotBeMadeSkipsItsSetup) {
  const GroupPlace place = FindGroupPlace();
  if (place.version != 0) {
    GTEST_SKIP() << "the lab may make control groups here, in " << place.folder;
  }
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab = RunProgram(
      StandInLab(dir, 1, {"--beside", "1,1@cgroup=100"}), StandIn("", state));
  EXPECT_NE(Unwrapped(lab.out, 4)
                .find("beside 1@cgroup=100: skipped: no "
                      "control group "
                      "can be made here: " +
                      place.why),
            std::string::npos)
      << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("beside"), "1");
}

// A nice value below the lab's own for busy programs needs what the run's
// own would: without it the set-up is skipped, saying so.
TEST(BusyPrograms, ANiceTheLabMayNotTakeSkipsItsSetup) {
  if (RunningAsRoot()) GTEST_SKIP() << "root may take any nice value";
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab =
      RunProgram(StandInLab(dir, 1, {"--beside", "1@nice=-5,1@nice=5"}),
                 StandIn("", state));
  EXPECT_NE(Unwrapped(lab.out, 4)
                .find("beside 1@nice=-5: skipped: busy programs at nice -5 "
                      "need CAP_SYS_NICE or a higher RLIMIT_NICE"),
            std::string::npos)
      << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("beside"), "1@nice=5");
}

// Only root may change the setting: as another account a set-up that asks
// for the other one is skipped, saying why, and the one found runs.
TEST(BusyPrograms, AnOrdinaryAccountRunsUnderTheSettingItFinds) {
  const int found = AutogroupNow();
  if (RunningAsRoot() || found < 0) {
    GTEST_SKIP() << "needs an ordinary account and a kernel with the setting";
  }
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab = RunProgram(
      StandInLab(dir, 1, {"--autogroup", "on,off"}), StandIn("", state));
  EXPECT_NE(lab.out.find("only root may change it"), std::string::npos)
      << lab.out;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("autogroup"), std::to_string(found));
}

}  // namespace
