// SPDX-License-Identifier: MIT
// The program's own main and workers, linked against a fake platform that
// refuses, fails and answers on request.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "case_name.h"
#include "report_expect.h"
#include "report_oracle.h"
#include "subprocess.h"

namespace {

// The fake refuses a creation as the system does when out of threads.
const char kOutOfThreads[] = "Resource temporarily unavailable";

// Runs the fake-linked program with words in its environment as the fake's orders. Several orders
// are separated by a space, as in "boost-refused=2 priority-refused=5"; an empty string asks for
// nothing special.
RunResult RunFake(const std::string& words) {
  RunOptions options;
  options.environment = {"PRIORITY_TRACE_FAKE=" + words};
  return RunProgram({PRIORITY_TRACE_FAKE_PROGRAM}, options);
}

// One set of orders for the fake and what the run must show for it. Every worker counted in
// notCreated also belongs in silent, since a worker that was never made cannot write entries.
struct WorkerCase {
  const char* name;
  const char* words;
  int refusalMessages;
  std::set<int> silent;  // workers that make no entries
  int notCreated = 0;    // workers that could not be made
};

// GoogleTest finds this by argument-dependent lookup and names the case in a failure instead of
// dumping its bytes.
void PrintTo(const WorkerCase& c, std::ostream* os) { *os << c.name; }

class FakeWorkers : public ::testing::TestWithParam<WorkerCase> {};

// A worker that could not be made fails the run, after the whole report.
TEST_P(FakeWorkers, SilentWorkersMakeNoEntriesAndTheOthersFillTheLog) {
  const WorkerCase& c = GetParam();
  const RunResult run = RunFake(c.words);
  EXPECT_EQ(run.exitCode, c.notCreated > 0 ? 1 : 0);
  // Compared whole, so a successful run must leave standard error empty. Refused boosts and
  // priorities show up in standard output or in the tallies, not here.
  EXPECT_EQ(run.err,
            c.notCreated > 0
                ? OracleCreationFailure(c.notCreated, kOutOfThreads) + "\n"
                : "");
  const Report report = ParseOrFail(run.out);

  // Messages, each whole, come before any line of the report.
  std::string messages;
  // The messages are identical, so their number can be checked without knowing which worker
  // printed first.
  for (int i = 0; i < c.refusalMessages; ++i) messages += kOracleRefusal + "\n";
  EXPECT_EQ(run.out.substr(0, messages.size()), messages);
  EXPECT_EQ(report.refusalMessages, c.refusalMessages);

  // One working worker is enough to fill the log, so the total is either the full 65535 or 0.
  const bool anyWorks = c.silent.size() < kLevels;
  EXPECT_EQ(TotalOf(report), anyWorks ? 65535 : 0);
  EXPECT_EQ(report.entries.size(), anyWorks ? 65535u : 0u);
  for (int worker = 0; worker < kLevels; ++worker) {
    // Only silent workers have a fixed tally. How the others share the log depends on scheduling,
    // so just their sum is checked above.
    if (c.silent.count(worker) != 0) {
      EXPECT_EQ(report.tallies[worker], 0) << "worker " << worker;
    }
  }
  // With an empty log there is no listing, and the separator must follow the messages directly.
  if (!anyWorks) {
    const std::string separator = kOracleSeparator + "\n\n";
    EXPECT_EQ(run.out.compare(messages.size(), separator.size(), separator), 0);
  }
  EXPECT_EQ(report.className, "NORMAL_PRIORITY_CLASS");
}

// Every worker number, for the cases where nobody is left to fill the log.
const std::set<int> kAll = {0, 1, 2, 3, 4, 5, 6};

// A refused boost costs one message and a silent worker, while a refused priority silences the
// worker without a message. A failed creation is silent in standard output as well, but raises
// notCreated, which turns the exit code to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FakeWorkers,
    ::testing::Values(
        WorkerCase{"Nothing", "", 0, {}},
        WorkerCase{"BoostRefusedOnce", "boost-refused=3", 1, {3}},
        WorkerCase{"BoostRefusedTwice", "boost-refused=0,6", 2, {0, 6}},
        WorkerCase{"PriorityRefused", "priority-refused=1", 0, {1}},
        WorkerCase{"BothKindsRefused",
                   "boost-refused=2 priority-refused=5",
                   1,
                   {2, 5}},
        WorkerCase{"EveryBoostRefused", "boost-refused=0,1,2,3,4,5,6", 7, kAll},
        WorkerCase{"EveryPriorityRefused", "priority-refused=0,1,2,3,4,5,6", 0,
                   kAll},
        WorkerCase{"CreationFails", "create-fails=2", 0, {2}, 1},
        WorkerCase{"TwoCreationsFail", "create-fails=0,6", 0, {0, 6}, 2},
        WorkerCase{"CreationFailsBesideARefusal",
                   "create-fails=5 boost-refused=1",
                   1,
                   {1, 5},
                   1},
        WorkerCase{"EveryCreationFails", "create-fails=0,1,2,3,4,5,6", 0, kAll,
                   7},
        // Takes the lock only after the others filled the log and ended.
        WorkerCase{"LateWorkerFindsTheLogFull", "late=4", 0, {4}}),
    CaseName());

// A priority class value the fake answers with, as text for its orders, and the class name the
// program must print for it.
struct ClassCase {
  const char* name;
  const char* value;
  const char* text;  // empty: nothing after the last tally line
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class FakeClass : public ::testing::TestWithParam<ClassCase> {};

// Checks the raw end of the output besides the parsed name, so a line break added after the class
// text would fail here.
TEST_P(FakeClass, ClassTextEndsTheOutputWithoutALineBreak) {
  const RunResult run = RunFake(std::string("class=") + GetParam().value);
  EXPECT_EQ(run.exitCode, 0);
  const Report report = ParseOrFail(run.out);
  EXPECT_EQ(report.className, GetParam().text);
  const std::string lastTally = "THREAD_PRIORITY_TIME_CRITICAL runs " +
                                std::to_string(report.tallies[6]) + "\n";
  // Worker 6's tally is taken from the parsed report because it varies from run to run. With an
  // empty text the output must end right at this line's break.
  const std::string ending = lastTally + GetParam().text;
  // Must stop the test: with shorter output the subtraction below would wrap and substr would
  // throw.
  ASSERT_GE(run.out.size(), ending.size());
  EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FakeClass,
    ::testing::Values(
        ClassCase{"Normal", "0x20", "NORMAL_PRIORITY_CLASS"},
        ClassCase{"Idle", "0x40", "IDLE_PRIORITY_CLASS"},
        ClassCase{"High", "0x80", "HIGH_PRIORITY_CLASS"},
        ClassCase{"Realtime", "0x100", "REALTIME_PRIORITY_CLASS"},
        ClassCase{"BelowNormal", "0x4000", "BELOW_NORMAL_PRIORITY_CLASS"},
        ClassCase{"AboveNormal", "0x8000", "ABOVE_NORMAL_PRIORITY_CLASS"},
        // A failed query, a value that is no class, two classes' bits.
        ClassCase{"QueryFailed", "0", ""}, ClassCase{"NoClass", "0x10", ""},
        ClassCase{"TwoClassesAtOnce", "0xC000", ""}),
    CaseName());

// The calls the program makes, and how, as the fake saw them.
TEST(FakeCalls, ProgramAsksThePlatformAsExpected) {
  // With this order the fake's record of calls is read from standard error, one call a line, each
  // led by the number of the worker that made it, or -1 for the main thread.
  const RunResult run = RunFake("trace");
  EXPECT_EQ(run.exitCode, 0);
  std::istringstream lines(run.err);
  std::string line;
  std::vector<std::string> mainCalls;
  std::vector<std::string> workerCalls[kLevels];
  while (std::getline(lines, line)) {
    // Tested before the general prefix, which "worker -1 " would match as well. The prefix is ten
    // characters long, hence substr(10).
    if (line.rfind("worker -1 ", 0) == 0) {
      mainCalls.push_back(line.substr(10));
    } else {
      ASSERT_EQ(line.rfind("worker ", 0), 0u) << line;
      // Relies on one-digit worker numbers: in "worker 3 boost ..." the digit is at 7 and the call
      // starts at 9.
      workerCalls[line[7] - '0'].push_back(line.substr(9));
    }
  }

  // The main thread's calls form one exact sequence: the lock is ready before any worker exists,
  // all workers are made before the first wait, and the process is opened only after the last
  // wait.
  std::vector<std::string> expectedMain = {"lock-init"};
  for (int worker = 0; worker < kLevels; ++worker) {
    expectedMain.push_back("create worker=" + std::to_string(worker) +
                           " stack=0 flags=0");
  }
  for (int worker = 0; worker < kLevels; ++worker) {
    expectedMain.push_back("wait infinite=1");
  }
  expectedMain.push_back("open-process access=0x400 inherit=0 own=1");
  EXPECT_EQ(mainCalls, expectedMain);

  // Workers run side by side and their lines may interleave, so order is checked only within each
  // worker: first the boost, then the priority.
  for (int worker = 0; worker < kLevels; ++worker) {
    const std::vector<std::string> expected = {
        "boost current=1 disable=1",
        "priority current=1 value=" + std::to_string(kOracle[worker].value)};
    EXPECT_EQ(workerCalls[worker], expected) << "worker " << worker;
  }
}

}  // namespace
