// SPDX-License-Identifier: MIT
// What the lab's sampler reads of a thread's /proc entries: each field of a
// stat line where proc(5) puts it, a line cut short refused, and entries it
// may not open said to be so, not taken for a thread gone.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "privilege.h"
#include "read_file.h"
#include "run/sampler.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/lab_run.h"

namespace {

// A stat line whose field n (from 4, after the state) is 1000 + n, after a
// command, up to and with field last.
std::string StatLine(const std::string& command, int last) {
  std::string line = "4321 (" + command + ") S";
  for (int field = 4; field <= last; ++field) {
    line += " " + std::to_string(1000 + field);
  }
  return line + "\n";
}

struct StatCase {
  const char* name;
  std::string line;
  bool read;
};

void PrintTo(const StatCase& c, std::ostream* os) { *os << c.name; }

class StatLineFields : public ::testing::TestWithParam<StatCase> {};

TEST_P(StatLineFields, AreTakenWhereProcPutsThem) {
  const StatCase& c = GetParam();
  ThreadReading reading;
  ASSERT_EQ(ParseThreadStat(c.line.c_str(), reading), c.read) << c.line;
  if (!c.read) return;
  EXPECT_EQ(reading.state, 'S');
  EXPECT_EQ(reading.nice, 1019);
  EXPECT_EQ(reading.cpu, 1039);
  EXPECT_EQ(reading.rtPriority, 1040);
  EXPECT_EQ(reading.policy, 1041);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StatLineFields,
    ::testing::Values(
        StatCase{"AsTheKernelWritesIt", StatLine("priority-trace", 52), true},
        StatCase{"EndingAtThePolicy", StatLine("priority-trace", 41), true},
        StatCase{"ThePolicyCutOff", StatLine("priority-trace", 40), false},
        // Counted from the last parenthesis, whatever the command holds.
        StatCase{"ACommandOfSpacesAndParentheses", StatLine("a) S 1 2 (b", 52),
                 true},
        StatCase{"NoCommand", "4321 S 1 2 3\n", false}),
    CaseName());

// A thread's own stat line, as the kernel gives it, with a nice value and
// policy it took: the fields are the ones it holds.
TEST(StatLineFields, OfARealThreadAreItsSettings) {
  ThreadReading reading;
  bool read = false;
  int nice = -1, policy = -1;
  std::thread([&] {
    const pid_t tid = gettid();
    sched_param param = {};
    policy = sched_setscheduler(tid, SCHED_BATCH, &param) == 0 ? SCHED_BATCH
                                                               : SCHED_OTHER;
    nice = setpriority(PRIO_PROCESS, tid, 17) == 0
               ? 17
               : getpriority(PRIO_PROCESS, tid);
    const std::string line =
        ReadFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    read = ParseThreadStat(line.c_str(), reading);
  }).join();
  ASSERT_TRUE(read);
  EXPECT_EQ(reading.nice, nice);
  EXPECT_EQ(reading.policy, policy);
  EXPECT_EQ(reading.rtPriority, 0);
  EXPECT_GE(reading.cpu, 0);
}

// Under a /proc mounted with hidepid, a lab without CAP_SYS_PTRACE cannot
// open the entries of a run that made itself non-dumpable once its main
// thread was found: its workers are listed, not gone, and the run's
// sample_fault says they could not be read.
TEST(HiddenEntries, AreSaidToBeUnreadable) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to mount /proc anew";
  Folder folder, state;
  const std::string dir = folder / "lab";
  std::vector<std::string> command = {
      "unshare",
      "-m",
      "sh",
      "-c",
      "mount --make-rprivate / && "
      "mount -t proc -o hidepid=invisible,gid=4242 proc /proc && "
      "exec setpriv --bounding-set=-sys_ptrace -- \"$@\"",
      "sh"};
  for (const std::string& word : StandInLab(dir, 1)) command.push_back(word);
  // A process that is not dumpable cannot be stopped for a leak check.
  const RunResult lab =
      RunProgram(command, WithoutLeakCheck(StandIn("hide", state)));
  if (lab.exitCode != 0 && !Exists(dir)) {
    GTEST_SKIP() << "no mount namespace for the test: " << lab.err;
  }
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  const std::string& fault = rows[0].at("sample_fault");
  EXPECT_EQ(fault.rfind("the entries of its thread ", 0), 0u) << fault;
  EXPECT_NE(fault.find(" could not be read: No such file or directory, though "
                       "it is listed"),
            std::string::npos)
      << fault;
}

}  // namespace
