// SPDX-License-Identifier: MIT
// priority-lab beside a task that spins on one of its set-up's processors,
// with the real programs: the lab records the other task's share in every
// run and warns naming that processor. How close the share comes to the
// spinner's own time is measured by bench/run-conditions.sh, not here.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "folder.h"
#include "quiet_processor.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/lab_record.h"

namespace {

// A child that spins on cpu at nice -20 from its making to the end of the
// object, so that it keeps a good part of its processor beside the workers
// of every level.
class Spinner {
 public:
  explicit Spinner(int cpu) {
    pid_ = fork();
    if (pid_ != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0 ||
        setpriority(PRIO_PROCESS, 0, -20) != 0) {
      _exit(1);
    }
    for (volatile unsigned long turn = 0;; turn = turn + 1) {
    }
  }
  ~Spinner() { Stop(); }
  Spinner(const Spinner&) = delete;
  Spinner& operator=(const Spinner&) = delete;

  // False where it could not take its processor and nice.
  bool Stop() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
};

TEST(LabBesideASpinner, RecordsItsShareAndWarnsOfItsProcessor) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, for a spinner at nice -20 that keeps its "
                    "share beside the workers' levels";
  }
  const std::vector<int> cpus = QuietestProcessors(2);
  if (cpus.size() < 2) GTEST_SKIP() << "needs 2 processors";
  const int spun = cpus[1];
  Folder folder;
  const std::string dir = folder / "lab";
  Spinner spinner(spun);
  const RunResult lab =
      RunProgram({"taskset", "-c", ProcessorList(cpus), PRIORITY_LAB, "-n", "2",
                  "--processors", "2", "--nice", "0", "-o", dir});
  ASSERT_TRUE(spinner.Stop()) << "the spinner could not take cpu " << spun;
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;

  const std::vector<Row> runs = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(runs.size(), 2u);
  for (const Row& row : runs) {
    ASSERT_NE(row.at("others_share"), "-") << row.at("conditions_fault");
    EXPECT_GT(std::stod(row.at("others_share")), 5.0);
    EXPECT_LT(std::stod(row.at("own_share")), 95.0);
  }
  const Json record = ReadRecord(dir);
  const std::string named = "cpu " + std::to_string(spun) + " ";
  bool warned = false;
  for (const Json& warning : record.at("warnings")) {
    if (warning.at("id") != "others") continue;
    const std::string figure = warning.at("figure");
    warned = warned || figure.find(named) != std::string::npos;
  }
  EXPECT_TRUE(warned) << record.at("warnings").dump(2);
  // And under the table.
  EXPECT_NE(lab.out.find("warning (others)"), std::string::npos) << lab.out;
}

}  // namespace
