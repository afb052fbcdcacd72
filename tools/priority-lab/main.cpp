// SPDX-License-Identifier: MIT
// priority-lab: priority-trace run many times under each set-up asked for,
// beside what priority-levels says the scheduler should make of it.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "account.h"
#include "child.h"
#include "compare.h"
#include "index_html.h"
#include "io/standard_streams.h"
#include "lab_dir.h"
#include "model/model.h"
#include "options.h"
#include "placement_summary.h"
#include "progress.h"
#include "record.h"
#include "report/report_file.h"
#include "report/report_parser.h"
#include "runs_table.h"
#include "sampler.h"
#include "setups.h"
#include "summary.h"
#include "tally/tally.h"
#include "text/escape.h"

namespace {

// Far more than a whole model.
constexpr std::size_t kLongestModel = 1u << 16;

// The run's report from its start, streamed through the strict reader as
// trace-plot reads one: "" once read, else why not.
std::string ReadRunReport(int fd, Report& report) {
  ParseError error;
  int failure = 0;
  if (lseek(fd, 0, SEEK_SET) != 0) {
    failure = errno;
  } else if (ReadReportFrom(fd, report, error, failure)) {
    return "";
  }
  if (failure != 0) {
    return std::string("the report could not be read back: ") +
           strerror(failure);
  }
  return "the report was refused, line " + std::to_string(error.line) + ": " +
         error.message;
}

// The folder this program was executed from, where its siblings are.
std::string OwnFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string own(path, static_cast<std::size_t>(length));
  const std::size_t slash = own.rfind('/');
  return slash == std::string::npos ? "." : own.substr(0, slash);
}

// A step's output and standard error, made new in the lab's folder and
// named only once the step is over, and opened again write-only for the
// child.
struct StepFiles {
  std::string outName, errName;
  int out = -1, err = -1;
  bool outNamed = false, errNamed = false;
  int childOut = -1, childErr = -1;
};

bool OpenStepFiles(const LabDir& dir, const std::string& base,
                   const std::string& outSuffix, StepFiles& files,
                   std::string& error) {
  files.outName = base + outSuffix;
  files.errName = base + ".stderr";
  files.out = CreatePendingInLabDir(dir, files.outName, files.outNamed, error);
  if (files.out < 0) return false;
  files.err = CreatePendingInLabDir(dir, files.errName, files.errNamed, error);
  if (files.err < 0) return false;
  files.childOut = ReopenPendingToWrite(dir, files.outName, files.out,
                                        files.outNamed, error);
  if (files.childOut < 0) return false;
  files.childErr = ReopenPendingToWrite(dir, files.errName, files.err,
                                        files.errNamed, error);
  return files.childErr >= 0;
}

// Names what is kept and drops the rest; false, told, where a file kept
// could not be named.
bool CloseStepFiles(const LabDir& dir, StepFiles& files, bool keepOut,
                    bool keepErr) {
  for (int* fd : {&files.childOut, &files.childErr}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  bool named = true;
  std::string error;
  const auto finish = [&](int& fd, const std::string& name, bool wasNamed,
                          bool keep) {
    if (fd < 0) return;
    if (!keep && wasNamed) RemoveFromLabDir(dir, name);
    if (keep && !NamePending(dir, name, fd, wasNamed, error)) {
      std::fprintf(stderr, "priority-lab: %s\n", error.c_str());
      named = false;
    }
    close(fd);
    fd = -1;
  };
  finish(files.err, files.errName, files.errNamed, keepErr);
  finish(files.out, files.outName, files.outNamed, keepOut);
  if (!keepErr) files.errName.clear();
  return named;
}

bool ErrIsEmpty(int fd) { return lseek(fd, 0, SEEK_END) == 0; }

struct Lab {
  LabOptions options;
  std::string program, levels;  // as executed, copies for another account
  ProgramCopy programAsAccount, levelsAsAccount;
  std::vector<int> ownCpus;  // the lab's, for its sampler
  LabDir dir;
  int runsTable = -1;
  LabRecord record;
  bool writeFailed = false;
};

ChildCommand CommandOf(const Lab& lab, const Setup& setup,
                       const std::string& program, const ProgramCopy& copy,
                       const StepFiles& files) {
  ChildCommand command;
  command.path = program;
  if (setup.account.drop) {
    command.execFd = copy.fd;
    command.execScript = copy.script;
  }
  command.setup = &setup;
  command.out = files.childOut;
  command.err = files.childErr;
  command.timeout = lab.options.timeout;
  return command;
}

enum class ModelOutcome { kRan, kSkipped, kStopped };

// The model of a set-up: kRan whether it was read or failed (modelFault
// says why), kSkipped when the set-up turned out not to be one the lab may
// take (skipped says why), kStopped when the stop ended it.
ModelOutcome RunModel(Lab& lab, SetupResult& result, Progress& progress) {
  const Setup& setup = result.setup;
  StepFiles files;
  std::string error;
  if (!OpenStepFiles(lab.dir, "models/" + setup.Name(), ".tsv", files, error)) {
    CloseStepFiles(lab.dir, files, false, false);
    result.modelFault = error;
    lab.writeFailed = true;
    return ModelOutcome::kRan;
  }
  ChildCommand command =
      CommandOf(lab, setup, lab.levels, lab.levelsAsAccount, files);
  command.args = {"--tsv"};
  const ChildResult child = RunChild(command, [&] { progress.Tick(); });
  if (child.setupRefused ||
      (child.interrupted && !(child.exited && child.exitCode == 0))) {
    CloseStepFiles(lab.dir, files, false, false);
    if (child.setupRefused) {
      result.setup.skipped = child.setupFailure;
      return ModelOutcome::kSkipped;
    }
    return ModelOutcome::kStopped;
  }
  std::string text;
  Model model;
  ParseError parseError;
  const bool ok = child.started && child.exited && child.exitCode == 0;
  if (!ok) {
    result.modelFault = "priority-levels: " + StatusText(child);
  } else if (!ReadBack(files.out, kLongestModel, text)) {
    result.modelFault = "its model could not be read back";
  } else {
    std::istringstream in(text);
    if (ParseModel(in, model, parseError)) {
      result.hasModel = true;
      result.model = model;
    } else {
      result.modelFault = "its model was refused, line " +
                          std::to_string(parseError.line) + ": " +
                          parseError.message;
    }
  }
  const bool keepErr = !result.modelFault.empty() || !ErrIsEmpty(files.err);
  if (!CloseStepFiles(lab.dir, files, true, keepErr)) lab.writeFailed = true;
  result.modelName = files.outName;
  return ModelOutcome::kRan;
}

// One run; false when the stop ended it before it finished.
bool RunOnce(Lab& lab, SetupResult& result, int run, Progress& progress) {
  const Setup& setup = result.setup;
  RunOutcome outcome;
  outcome.run = run;
  StepFiles files;
  std::string error;
  if (!OpenStepFiles(lab.dir,
                     "reports/" + setup.Name() + "-" + std::to_string(run),
                     ".txt", files, error)) {
    std::fprintf(stderr, "priority-lab: %s\n", error.c_str());
    CloseStepFiles(lab.dir, files, false, false);
    lab.writeFailed = true;
    return false;
  }
  outcome.reportName = files.outName;
  ChildCommand command =
      CommandOf(lab, setup, lab.program, lab.programAsAccount, files);
  Sampler sampler;
  command.started = [&](pid_t pid) {
    sampler.Start(pid, setup.cpus, lab.ownCpus);
  };
  outcome.child = RunChild(command, [&] { progress.Tick(); });
  outcome.sample = sampler.Stop();
  const ChildResult& child = outcome.child;
  const bool exitedWell = child.started && child.exited && child.exitCode == 0;
  if (child.interrupted && !exitedWell) {
    // Not finished: not counted, and nothing of it left behind.
    CloseStepFiles(lab.dir, files, false, false);
    return false;
  }
  const std::string className = setup.ClassName();
  if (child.tooLong) {
    // Nothing of it is kept.
    outcome.fault = StatusText(child);
    CloseStepFiles(lab.dir, files, false, false);
    outcome.reportName = "-";
  } else if (!exitedWell) {
    outcome.fault = StatusText(child);
  } else {
    outcome.fault = ReadRunReport(files.out, outcome.report);
    if (outcome.fault.empty() && outcome.report.className != className) {
      outcome.fault = "the report names " + outcome.report.className +
                      " where its set-up gives " + className;
    }
    if (outcome.fault.empty()) {
      outcome.readable = true;
      outcome.report.entries = {};
    }
  }
  if (!child.tooLong) {
    outcome.stderrEmpty = ErrIsEmpty(files.err);
    const bool keepErr = !outcome.fault.empty() || !outcome.stderrEmpty;
    if (!CloseStepFiles(lab.dir, files, true, keepErr)) lab.writeFailed = true;
    outcome.stderrName = files.errName;
  }
  if (!WriteAll(lab.runsTable, RunsRow(setup, outcome))) {
    lab.writeFailed = true;
  }
  std::string line = setup.Name() + " run " + std::to_string(run) + " of " +
                     std::to_string(lab.options.runs) + ": ";
  if (outcome.readable) {
    const std::int64_t rose = result.summary.risingStrictly;
    AddToSummary(result.summary, outcome.report);
    line += result.summary.risingStrictly > rose ? "rose strictly"
                                                 : "did not rise strictly";
  } else {
    line += "failed: " + EscapeText(outcome.fault);
  }
  result.outcomes.push_back(outcome);
  progress.Finished(line);
  return true;
}

// The programs to run: as named, or those beside the lab; -1, or the
// status to end with, told.
int FindPrograms(Lab& lab) {
  const std::string beside = OwnFolder();
  const LabOptions& options = lab.options;
  lab.program =
      options.program.empty() ? beside + "/priority-trace" : options.program;
  lab.levels =
      options.levels.empty() ? beside + "/priority-levels" : options.levels;
  for (const std::string* path : {&lab.program, &lab.levels}) {
    if (access(path->c_str(), X_OK) != 0) {
      std::fprintf(stderr,
                   "priority-lab: %s cannot be executed; name another with "
                   "--program or --levels\n",
                   EscapeText(*path).c_str());
      return 2;
    }
  }
  return -1;
}

// The invoking account, and --user's after it; -1, or the status to end
// with, told.
int FindAccounts(const LabOptions& options, std::vector<Account>& accounts) {
  accounts = {InvokingAccount()};
  if (options.user.empty()) return -1;
  if (geteuid() != 0) return LabUsageError("--user needs root");
  Account other;
  std::string error;
  if (!LookUpAccount(options.user, other, error)) {
    std::fprintf(stderr, "priority-lab: --user %s: %s\n",
                 EscapeText(options.user).c_str(), error.c_str());
    return 2;
  }
  // The invoking account runs every set-up anyway.
  if (other.uid != accounts[0].uid) accounts.push_back(other);
  return -1;
}

// Copies of the programs that the other account may execute; false, told,
// where they could not be made.
bool CopyForAccount(Lab& lab, const Account& account, ReachableCopies& copies) {
  std::string error;
  if (!copies.Copy(lab.program, "priority-trace", lab.programAsAccount,
                   error) ||
      !copies.Copy(lab.levels, "priority-levels", lab.levelsAsAccount, error)) {
    std::fprintf(stderr, "priority-lab: no copy for %s to execute: %s\n",
                 EscapeText(account.name).c_str(), error.c_str());
    return false;
  }
  return true;
}

// The folder with runs.tsv's header and the record's first facts; false,
// told, where they could not be written.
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
  if (!opened) std::fprintf(stderr, "priority-lab: %s\n", error.c_str());
  return opened;
}

std::vector<SetupResult> PlanSetups(const LabOptions& options,
                                    const std::vector<int>& ownCpus,
                                    const std::vector<Account>& accounts) {
  std::vector<SetupResult> results;
  for (const Setup& setup : ExpandSetups(options, ownCpus, accounts)) {
    SetupResult result;
    result.setup = setup;
    results.push_back(result);
  }
  return results;
}

int StepsOf(const std::vector<SetupResult>& results, int runs) {
  int steps = 0;
  for (const SetupResult& result : results) {
    if (result.setup.skipped.empty()) steps += 1 + runs;
  }
  return steps;
}

bool GoOn(const Lab& lab) { return StopSignal() == 0 && !lab.writeFailed; }

// A set-up's model, told; false when the stop ended it.
bool ModelStep(Lab& lab, std::vector<SetupResult>& results, int at,
               Progress& progress) {
  SetupResult& result = results[at];
  if (result.setup.skipped.empty()) {
    progress.Begin(at + 1, static_cast<int>(results.size()), 0,
                   lab.options.runs);
    RecordStep(lab.record, result.setup.Name(), 0);
    switch (RunModel(lab, result, progress)) {
      case ModelOutcome::kStopped:
        return false;
      case ModelOutcome::kRan:
        progress.Finished(result.setup.Name() + ": model " +
                          (result.hasModel ? "read" : "failed"));
        return true;
      case ModelOutcome::kSkipped:
        break;
    }
  }
  progress.Note(result.setup.Name() +
                " skipped: " + EscapeText(result.setup.skipped));
  return true;
}

// Run run of a set-up; false when it did not finish.
bool RunStep(Lab& lab, std::vector<SetupResult>& results, int at, int run,
             Progress& progress) {
  SetupResult& result = results[at];
  result.ran = true;
  progress.Begin(at + 1, static_cast<int>(results.size()), run,
                 lab.options.runs);
  RecordStep(lab.record, result.setup.Name(), run);
  if (RunOnce(lab, result, run, progress)) return true;
  result.stopped = StopSignal() != 0;
  return false;
}

// Set-up after set-up, each model before its runs.
void RunBlocks(Lab& lab, std::vector<SetupResult>& results,
               Progress& progress) {
  for (std::size_t at = 0; at < results.size() && GoOn(lab); ++at) {
    if (!ModelStep(lab, results, static_cast<int>(at), progress)) return;
    for (int run = 1; run <= lab.options.runs && GoOn(lab) &&
                      results[at].setup.skipped.empty();
         ++run) {
      if (!RunStep(lab, results, static_cast<int>(at), run, progress)) break;
    }
  }
}

// Every model first, then run k of every set-up taken before run k+1, so
// that a drift of the machine's speed falls on every set-up alike.
void RunInterleaved(Lab& lab, std::vector<SetupResult>& results,
                    Progress& progress) {
  for (std::size_t at = 0; at < results.size() && GoOn(lab); ++at) {
    if (!ModelStep(lab, results, static_cast<int>(at), progress)) return;
  }
  for (int run = 1; run <= lab.options.runs; ++run) {
    for (std::size_t at = 0; at < results.size(); ++at) {
      if (!GoOn(lab)) return;
      if (!results[at].setup.skipped.empty()) continue;
      if (!RunStep(lab, results, static_cast<int>(at), run, progress)) return;
    }
  }
}

// How the lab ended, as the record says it.
std::string Ending(const Lab& lab) {
  if (StopSignal() != 0) {
    const char* name = sigabbrev_np(StopSignal());
    return std::string("stopped by SIG") + (name != nullptr ? name : "?");
  }
  return lab.writeFailed ? "stopped: a file could not be written" : "finished";
}

// Standard output, all written; false, told, where it could not be. One
// closed when the lab started is one that fails.
bool Flushed(bool closed) {
  errno = 0;
  if (!closed && std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  const int cause = closed ? EBADF : errno;
  std::fprintf(stderr, "priority-lab: write error: %s\n",
               cause != 0 ? std::strerror(cause) : "the output was cut");
  return false;
}

// Everything finished written and summarized; the status to end with.
int Conclude(Lab& lab, const std::vector<SetupResult>& results,
             bool outClosed) {
  bool failed = lab.writeFailed;
  if (close(lab.runsTable) != 0) failed = true;
  if (!WriteSummarySvg(lab.dir, results)) failed = true;
  if (!WriteSummaryTsv(lab.dir, results)) failed = true;
  EndFacts(lab.record, results, Ending(lab));
  std::string error;
  if (!RewriteRecord(lab.record, error) || close(lab.record.fd) != 0) {
    std::fprintf(
        stderr, "priority-lab: %s\n",
        error.empty() ? "record.json could not be closed" : error.c_str());
    failed = true;
  }
  if (!WriteIndexHtml(lab.dir)) failed = true;
  const SummaryCounts counts = PrintSummary(results, StopSignal());
  PrintPlacementSection(results);
  failed = failed || counts.failures > 0 || counts.setupsRun == 0;
  if (!Flushed(outClosed)) failed = true;
  if (StopSignal() != 0) return 128 + StopSignal();
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened, so that no file takes a standard stream's
  // place; a standard output closed is one that fails.
  const bool outClosed = fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF;
  if (!OpenStandardStreams()) return 1;
  Lab lab;
  const int parsed = ParseOptions(argc, argv, lab.options);
  if (parsed == 0 && outClosed) return Flushed(true) ? 0 : 1;
  if (parsed >= 0) return parsed;
  if (!lab.options.compare.empty()) {
    const int status = RunCompare(lab.options.compare[0],
                                  lab.options.compare[1], lab.options.dir);
    return status == 0 && outClosed && !Flushed(true) ? 1 : status;
  }
  if (const int status = FindPrograms(lab); status >= 0) return status;
  std::vector<Account> accounts;
  if (const int status = FindAccounts(lab.options, accounts); status >= 0) {
    return status;
  }
  const std::vector<int> ownCpus = OwnProcessors();
  lab.ownCpus = ownCpus;
  if (ownCpus.empty()) {
    std::perror("priority-lab: its own processors could not be read");
    return 1;
  }

  BlockStopSignals();
  ReachableCopies copies;
  if (accounts.size() > 1 && !CopyForAccount(lab, accounts.back(), copies)) {
    return 1;
  }
  std::vector<SetupResult> results = PlanSetups(lab.options, ownCpus, accounts);
  RecordPrograms programs;
  programs.program = lab.program;
  programs.levels = lab.levels;
  lab.record.facts =
      StartFacts(argc, argv, lab.options, programs, accounts, ownCpus, results);
  if (!OpenFolder(lab)) return 1;

  Progress progress(StepsOf(results, lab.options.runs));
  if (lab.options.interleaved) {
    RunInterleaved(lab, results, progress);
  } else {
    RunBlocks(lab, results, progress);
  }
  progress.End();
  MarkOutliers(results);
  return Conclude(lab, results, outClosed);
}
