// SPDX-License-Identifier: MIT
// priority-lab: priority-trace run many times under each set-up asked for,
// beside what priority-levels says the scheduler should make of it.
#include <errno.h>
#include <unistd.h>

#include <new>
#include <vector>

#include "cli/out_of_memory.h"
#include "compare/run_compare.h"
#include "export/record_json.h"
#include "io/messages.h"
#include "io/standard_output.h"
#include "io/standard_streams.h"
#include "results/setup_result.h"
#include "run/child.h"
#include "setup/account.h"
#include "setup/options.h"
#include "setup/setups.h"
#include "steps/conclude.h"
#include "steps/lab.h"
#include "steps/prepare.h"
#include "steps/steps.h"

namespace {

// The lab proper: its programs, accounts and processors found, every
// set-up's model and runs, and what they came to written and printed.
int RunLab(Lab& lab, int argc, char** argv, bool outClosed) {
  if (const int status = FindPrograms(lab); status >= 0) return status;
  std::vector<Account> accounts;
  if (const int status = FindAccounts(lab.options, accounts); status >= 0) {
    return status;
  }
  const std::vector<int> ownCpus = OwnProcessors();
  lab.ownCpus = ownCpus;
  if (ownCpus.empty()) {
    Complain("its own processors could not be read", errno);
    return 1;
  }

  std::vector<SetupResult> results = PlanSetups(lab.options, ownCpus, accounts);
  if (const int status = RefuseWhereNoneCanBeTaken(results, outClosed);
      status >= 0) {
    return status;
  }

  BlockStopSignals();
  ReachableCopies copies;
  if (accounts.size() > 1 && !CopyForAccount(lab, accounts.back(), copies)) {
    return 1;
  }
  RecordPrograms programs;
  programs.program = lab.program;
  programs.levels = lab.levels;
  lab.record.facts =
      StartFacts(argc, argv, lab.options, programs, accounts, ownCpus, results);
  if (!OpenFolder(lab)) return 1;

  RunSteps(lab, results);
  MarkOutliers(results);
  return Conclude(lab, results, outClosed);
}

int Run(int argc, char** argv) {
  // Before anything is opened, so that no file takes a standard stream's
  // place; a standard output closed is one that fails.
  if (!OpenStandardStreams()) return 1;
  const bool outClosed = StandardStreamWasClosed(STDOUT_FILENO);
  Lab lab;
  const int parsed = ParseOptions(argc, argv, lab.options);
  if (parsed == 0 && outClosed) return StandardOutputFlushed(true) ? 0 : 1;
  if (parsed >= 0) return parsed;
  if (!lab.options.compare.empty()) {
    const int status =
        RunCompare(lab.options.compare[0], lab.options.compare[1],
                   lab.options.dir, lab.options.compareTsv);
    return status == 0 && outClosed && !StandardOutputFlushed(true) ? 1
                                                                    : status;
  }
  return RunLab(lab, argc, argv, outClosed);
}

// Told as every message is, without memory (io/messages.h).
int OutOfMemory() {
  Complain("out of memory");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName("priority-lab");
  if (!cli::SetAsideMemoryToTellItsLack()) return OutOfMemory();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}
