// SPDX-License-Identifier: MIT
#include "steps/prepare.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>

#include "export/runs_tsv.h"
#include "export/summary_table.h"
#include "io/messages.h"
#include "io/standard_output.h"
#include "run/beside.h"
#include "steps/conclude.h"
#include "text/escape.h"

namespace {

// The folder this program was executed from, where its siblings are.
std::string OwnFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string own(path, static_cast<std::size_t>(length));
  const std::size_t slash = own.rfind('/');
  return slash == std::string::npos ? "." : own.substr(0, slash);
}

}  // namespace

int FindPrograms(Lab& lab) {
  const std::string beside = OwnFolder();
  const LabOptions& options = lab.options;
  lab.program =
      options.program.empty() ? beside + "/priority-trace" : options.program;
  lab.levels =
      options.levels.empty() ? beside + "/priority-levels" : options.levels;
  for (const std::string* path : {&lab.program, &lab.levels}) {
    if (access(path->c_str(), X_OK) != 0) {
      Complain(EscapeText(*path) +
               " cannot be executed; name another with --program or --levels");
      return 2;
    }
  }
  return -1;
}

int FindAccounts(const LabOptions& options, std::vector<Account>& accounts) {
  accounts = {InvokingAccount()};
  if (options.user.empty()) return -1;
  if (geteuid() != 0) return LabUsageError("--user needs root");
  Account other;
  std::string error;
  if (!LookUpAccount(options.user, other, error)) {
    Complain("--user " + EscapeText(options.user) + ": " + error);
    return 2;
  }
  // The invoking account runs every set-up anyway.
  if (other.uid != accounts[0].uid) accounts.push_back(other);
  return -1;
}

bool CopyForAccount(Lab& lab, const Account& account, ReachableCopies& copies) {
  std::string error;
  if (!copies.Copy(lab.program, "priority-trace", lab.programAsAccount,
                   error) ||
      !copies.Copy(lab.levels, "priority-levels", lab.levelsAsAccount, error)) {
    Complain("no copy for " + EscapeText(account.name) +
             " to execute: " + error);
    return false;
  }
  return true;
}

bool OpenFolder(Lab& lab) {
  std::string error;
  const std::string path =
      lab.options.dir.empty() ? DefaultLabDirName() : lab.options.dir;
  bool opened = OpenLabDir(path, lab.options.dir.empty(), lab.dir, error);
  if (opened) {
    lab.runsTable = CreateInLabDir(lab.dir, "runs.tsv", error);
    opened = lab.runsTable >= 0 && WriteAll(lab.runsTable, RunsHeader()) &&
             CreateRecord(lab.dir, lab.record, error);
  }
  if (!opened) Complain(error);
  return opened;
}

std::vector<SetupResult> PlanSetups(const LabOptions& options,
                                    const std::vector<int>& ownCpus,
                                    const std::vector<Account>& accounts) {
  std::vector<SetupResult> results;
  const GroupPlace place = FindGroupPlace();
  for (const Setup& setup : ExpandSetups(options, ownCpus, accounts)) {
    SetupResult result;
    result.setup = setup;
    if (setup.skipped.empty()) {
      result.setup.skipped = WhyNotBeside(setup, place);
    }
    results.push_back(result);
  }
  return results;
}

int RefuseWhereNoneCanBeTaken(const std::vector<SetupResult>& results,
                              bool outClosed) {
  for (const SetupResult& result : results) {
    if (result.setup.skipped.empty()) return -1;
  }
  std::fputs(SummaryTable(results).c_str(), stdout);
  Complain("no set-up asked for can be taken here, and nothing was written");
  StandardOutputFlushed(outClosed);
  return 1;
}
