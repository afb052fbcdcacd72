// SPDX-License-Identifier: MIT
#include "steps/steps.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "export/record_json.h"
#include "export/runs_tsv.h"
#include "io/bounded_read.h"
#include "io/clock.h"
#include "io/messages.h"
#include "plot/figures.h"
#include "report/report_file.h"
#include "report/report_parser.h"
#include "results/run_account.h"
#include "results/words.h"
#include "run/beside.h"
#include "run/child.h"
#include "run/progress.h"
#include "run/sampler.h"
#include "steps/step_files.h"
#include "tally/tally.h"
#include "text/escape.h"

namespace {

// Far more than a whole model.
constexpr std::size_t kLongestModel = 1u << 16;

// The run's report from its start, streamed through the strict reader as
// trace-plot reads one: "" once read, else why not.
std::string ReadRunReport(int fd, Report& report) {
  if (lseek(fd, 0, SEEK_SET) != 0) {
    return std::string("the report could not be read back: ") + strerror(errno);
  }
  // The program's output as it printed it: a compressed one is no report.
  const ReportFileRead read = ReadReportFrom(fd, report, Compressed::kRefuse);
  if (read.read) return "";
  if (read.failure != 0) {
    return std::string("the report could not be read back: ") +
           strerror(read.failure);
  }
  return "the report was refused, line " + std::to_string(read.error.line) +
         ": " + read.error.message;
}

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

bool ExitedWell(const ChildResult& child) {
  return child.started && child.exited && child.exitCode == 0;
}

// record.json written anew; a record that cannot be written ends the lab
// as any file does.
void WriteRecord(Lab& lab) {
  std::string error;
  if (!RewriteRecord(lab.record, error)) {
    Complain(error);
    lab.writeFailed = true;
  }
}

// A step begun: the record names it as under way.
RecordedStep BeginStep(Lab& lab, const std::string& setup, int run) {
  RecordedStep step;
  step.setup = setup;
  step.run = run;
  step.started = UtcText();
  RecordUnfinishedStep(lab.record, step);
  WriteRecord(lab);
  return step;
}

// A step done, its files closed and named: recorded with them.
void EndStep(Lab& lab, RecordedStep& step, const StepFiles& files) {
  step.ended = UtcText();
  for (const std::string* name : {&files.outName, &files.errName}) {
    if (!name->empty() && *name != kNone) step.files.push_back(*name);
  }
  RecordStep(lab.record, step);
  WriteRecord(lab);
}

// The model priority-levels wrote, read back strictly: "" once read, else
// why not.
std::string ReadModel(int fd, SetupResult& result) {
  const FileText read = ReadOpenedFile(fd, kLongestModel);
  if (read.outcome != FileRead::kRead) {
    return "its model could not be read back";
  }
  std::istringstream in(read.text);
  Model model;
  ParseError error;
  if (!ParseModel(in, model, error)) {
    return "its model was refused, line " + std::to_string(error.line) + ": " +
           error.message;
  }
  result.hasModel = true;
  result.model = model;
  return "";
}

enum class ModelOutcome { kRan, kSkipped, kStopped };

// The model of a set-up: kRan whether it was read or failed (modelFault
// says why), kSkipped when the set-up turned out not to be one the lab may
// take (skipped says why), kStopped when the stop ended it.
ModelOutcome RunModel(Lab& lab, SetupResult& result, RecordedStep& step,
                      Progress& progress) {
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
  if (child.setupRefused || (child.interrupted && !ExitedWell(child))) {
    CloseStepFiles(lab.dir, files, false, false);
    if (child.setupRefused) {
      result.setup.skipped = child.setupFailure;
      RecordUnfinishedStep(lab.record, RecordedStep{});
      WriteRecord(lab);
      return ModelOutcome::kSkipped;
    }
    return ModelOutcome::kStopped;
  }
  result.modelFault = ExitedWell(child)
                          ? ReadModel(files.out, result)
                          : "priority-levels: " + StatusText(child);
  const bool keepErr = !result.modelFault.empty() || !ErrIsEmpty(files.err);
  if (CloseStepFiles(lab.dir, files, true, keepErr)) {
    EndStep(lab, step, files);
  } else {
    lab.writeFailed = true;
  }
  result.modelName = files.outName;
  return ModelOutcome::kRan;
}

// The run's conditions from its processors' counters as the sampler read
// them, its rusage and its workers' time on each processor.
void MeasureConditions(const Lab& lab, const Setup& setup,
                       const ProcessorReadings& readings, RunOutcome& outcome) {
  if (!outcome.child.started || readings.startedMonotonic < 0) return;
  outcome.startedUtc = UtcMillisecondsText(readings.startedAt);
  outcome.sinceLab = readings.startedMonotonic - lab.began;
  ConditionsInput input;
  input.start = readings.start;
  input.end = readings.end;
  input.cpus = setup.cpus;
  input.wallSeconds = outcome.child.wallSeconds;
  input.ownSeconds = outcome.child.userSeconds + outcome.child.systemSeconds;
  for (const double busy : outcome.sample.beside.busy) {
    if (busy > 0) input.besideSeconds += busy;
  }
  if (outcome.sample.taken && outcome.sample.failure.empty()) {
    for (const SampledLevel& level : outcome.sample.levels) {
      if (level.onCpu.size() > input.ownByCpu.size()) {
        input.ownByCpu.resize(level.onCpu.size(), 0.0);
      }
      for (std::size_t cpu = 0; cpu < level.onCpu.size(); ++cpu) {
        input.ownByCpu[cpu] += level.onCpu[cpu];
      }
    }
  }
  input.ticksPerSecond = sysconf(_SC_CLK_TCK);
  outcome.conditions = ConditionsOf(input);
}

// The autogroup setting the set-up runs under taken: its own, or the one
// found where an earlier set-up changed it; false with why in error.
bool TakeAutogroup(Lab& lab, const Setup& setup, std::string& error) {
  BesideState& state = lab.beside;
  const int wanted = setup.autogroup >= 0 ? setup.autogroup
                                          : (state.changed ? state.found : -1);
  if (wanted < 0 || wanted == state.current) return true;
  if (state.guardian.pid < 0) {
    error = "the autogroup setting is not changed without a guardian: " +
            state.guardianFailure;
    return false;
  }
  if (!SetAutogroup(wanted, error)) return false;
  state.current = wanted;
  state.changed = true;
  return true;
}

// Where the run and what ran beside it were, as read once they started.
void NoteBeside(const Beside& beside, pid_t program, BesideFacts& facts) {
  const ProcessGroups groups = GroupsOf(program);
  facts.programAutogroup = groups.autogroup;
  facts.programCgroup = groups.cgroup;
  facts.programWeight = groups.weight;
  facts.pids = beside.pids;
  for (const ProcessGroups& one : beside.groups) {
    facts.autogroups.push_back(one.autogroup);
    facts.cgroups.push_back(one.cgroup);
  }
  facts.group = beside.group;
  facts.weight = beside.weightText;
  facts.autogroupEnabled = AutogroupNow();
  facts.headStart = beside.headStart;
}

// The run's child, with the sampler beside it from its exec to its end,
// and the busy programs of its set-up from just before it to its end.
void RunSampled(Lab& lab, const Setup& setup, const StepFiles& files,
                RunOutcome& outcome, Progress& progress) {
  ChildCommand command =
      CommandOf(lab, setup, lab.program, lab.programAsAccount, files);
  Beside beside;
  std::string error;
  if (setup.beside.weight != 0 && lab.beside.guardian.pid < 0) {
    error = "no control group is made without a guardian: " +
            lab.beside.guardianFailure;
  }
  if (!error.empty() || !TakeAutogroup(lab, setup, error) ||
      !StartBeside(setup, lab.beside.place, beside, error)) {
    outcome.child.setupFailure = error;
    return;
  }
  Sampler sampler;
  sampler.WatchBeside(beside.pids);
  command.started = [&](pid_t pid) {
    sampler.Start(pid, setup.cpus, lab.ownCpus);
    NoteBeside(beside, pid, outcome.beside);
  };
  outcome.child = RunChild(command, [&] { progress.Tick(); });
  outcome.sample = sampler.Stop();
  MeasureConditions(lab, setup, sampler.Readings(), outcome);
  EndBeside(beside);
}

// What a finished run came to: its fault, or its report read, naming the
// class its set-up gives, of workers that ran enough to be measured.
void JudgeRun(const Setup& setup, int out, RunOutcome& outcome) {
  const ChildResult& child = outcome.child;
  // Ended by the lab: however it then exits, it did not finish by itself.
  if (child.tooLong || child.timedOutAfter > 0 || !ExitedWell(child)) {
    outcome.fault = StatusText(child);
    return;
  }
  outcome.fault = ReadRunReport(out, outcome.report);
  const std::string className = setup.ClassName();
  if (outcome.fault.empty() && outcome.report.className != className) {
    outcome.fault = "the report names " + outcome.report.className +
                    " where its set-up gives " + className;
  }
  // A valid report of workers that ran next to nothing measures nothing.
  if (outcome.fault.empty()) {
    outcome.fault = NotMeasured(outcome.sample);
    outcome.notMeasured = !outcome.fault.empty();
  }
  if (outcome.fault.empty()) {
    outcome.readable = true;
    outcome.report.entries = {};
  }
}

// What --keep keeps of the run's report: true where it is kept as it is;
// else what is kept in its place (compressed, or nothing), named in
// outcome.reportName. A report that could not be kept compressed is kept not
// at all, and the lab stops.
bool KeepReport(Lab& lab, const StepFiles& files, RunOutcome& outcome) {
  switch (lab.options.keep) {
    case Keep::kAll:
      return true;
    case Keep::kGz: {
      const std::string name = files.outName + ".gz";
      std::string error;
      if (KeepOutCompressed(lab.dir, files, name, error)) {
        outcome.reportName = name;
      } else {
        Complain(error);
        outcome.reportName = kNone;
        lab.writeFailed = true;
      }
      return false;
    }
    case Keep::kTally:
      break;
  }
  outcome.reportName = kNone;
  return false;
}

// The run's report kept, and its standard error where it failed or said
// anything; nothing of a run that wrote too much. False where a file kept
// could not be named.
bool KeepRunFiles(Lab& lab, StepFiles& files, RunOutcome& outcome) {
  if (outcome.child.tooLong) {
    CloseStepFiles(lab.dir, files, false, false);
    outcome.reportName = kNone;
    files.outName.clear();
    files.errName.clear();
    return true;
  }
  outcome.stderrEmpty = ErrIsEmpty(files.err);
  const bool keepErr = !outcome.fault.empty() || !outcome.stderrEmpty;
  const bool keepOut = KeepReport(lab, files, outcome);
  const bool kept = CloseStepFiles(lab.dir, files, keepOut, keepErr);
  if (!kept) lab.writeFailed = true;
  // The step's record names what is on disk: the compressed copy, or none.
  files.outName = outcome.reportName;
  outcome.stderrName = files.errName;
  return kept;
}

// The run counted to its set-up, and told.
void TellRun(const Lab& lab, SetupResult& result, const RunOutcome& outcome,
             Progress& progress) {
  std::string line = result.setup.Name() + " run " +
                     std::to_string(outcome.run) + " of " +
                     std::to_string(lab.options.runs) + ": ";
  if (outcome.readable) {
    AddToSummary(result.summary, outcome.report);
    line += RoseStrictly(TalliesByLevel(outcome.report))
                ? "rose strictly"
                : "did not rise strictly";
  } else {
    line += "failed: " + EscapeText(outcome.fault);
  }
  result.outcomes.push_back(outcome);
  progress.Finished(line);
}

// One run; false when the stop ended it before it finished.
bool RunOnce(Lab& lab, SetupResult& result, int run, RecordedStep& step,
             Progress& progress) {
  const Setup& setup = result.setup;
  RunOutcome outcome;
  outcome.run = run;
  StepFiles files;
  std::string error;
  if (!OpenStepFiles(lab.dir,
                     "reports/" + setup.Name() + "-" + std::to_string(run),
                     ".txt", files, error)) {
    Complain(error);
    CloseStepFiles(lab.dir, files, false, false);
    lab.writeFailed = true;
    return false;
  }
  outcome.reportName = files.outName;
  RunSampled(lab, setup, files, outcome, progress);
  if (outcome.child.interrupted && !ExitedWell(outcome.child)) {
    // Not finished: not counted, and nothing of it left behind.
    CloseStepFiles(lab.dir, files, false, false);
    return false;
  }
  JudgeRun(setup, files.out, outcome);
  const bool kept = KeepRunFiles(lab, files, outcome);
  if (!WriteAll(lab.runsTable, RunsRow(setup, outcome))) {
    lab.writeFailed = true;
  } else if (kept) {
    EndStep(lab, step, files);
    // What ran beside it, under the step just recorded.
    if (setup.beside.count > 0 || setup.autogroup >= 0) {
      RecordBesideOfRun(lab.record, setup, outcome);
      WriteRecord(lab);
    }
  }
  TellRun(lab, result, outcome, progress);
  return true;
}

// The set-ups the lab means to take.
int TakenOf(const std::vector<SetupResult>& results) {
  int taken = 0;
  for (const SetupResult& result : results) {
    taken += result.setup.skipped.empty();
  }
  return taken;
}

bool GoOn(const Lab& lab) { return StopSignal() == 0 && !lab.writeFailed; }

// A set-up's model, told; false when the stop ended it.
bool ModelStep(Lab& lab, std::vector<SetupResult>& results, int at,
               Progress& progress) {
  SetupResult& result = results[at];
  if (result.setup.skipped.empty()) {
    progress.Begin(at + 1, static_cast<int>(results.size()), 0,
                   lab.options.runs);
    RecordedStep step = BeginStep(lab, result.setup.Name(), 0);
    switch (RunModel(lab, result, step, progress)) {
      case ModelOutcome::kStopped:
        return false;
      case ModelOutcome::kRan:
        progress.Finished(result.setup.Name() + ": model " +
                          (result.hasModel ? "read" : "failed"));
        return true;
      case ModelOutcome::kSkipped:
        progress.Skipped(lab.options.runs);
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
  RecordedStep step = BeginStep(lab, result.setup.Name(), run);
  if (RunOnce(lab, result, run, step, progress)) return true;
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

}  // namespace

namespace {

// The guardian, where a set-up changes the autogroup setting or makes a
// control group: forked before the lab changes anything.
void BeginBeside(Lab& lab, const std::vector<SetupResult>& results) {
  BesideState& state = lab.beside;
  state.place = FindGroupPlace();
  state.found = AutogroupNow();
  state.current = state.found;
  bool needed = false;
  for (const SetupResult& result : results) {
    const Setup& setup = result.setup;
    needed = needed || (setup.skipped.empty() &&
                        (setup.autogroup >= 0 || setup.beside.weight != 0));
  }
  if (needed && !StartGuardian(state.found, state.place, GroupPrefix(),
                               state.guardian, state.guardianFailure)) {
    Complain(state.guardianFailure);
  }
  state.guardianPid = state.guardian.pid;
  RecordBesideState(lab.record, state);
}

// The guardian's work done: the setting as found, the groups gone.
void EndBesideOfLab(Lab& lab) {
  BesideState& state = lab.beside;
  if (state.guardian.pid >= 0) state.restored = EndGuardian(state.guardian);
  RecordBesideState(lab.record, state);
}

}  // namespace

void RunSteps(Lab& lab, std::vector<SetupResult>& results) {
  BeginBeside(lab, results);
  const int taken = TakenOf(results);
  Progress progress(taken, taken * lab.options.runs);
  if (lab.options.interleaved) {
    RunInterleaved(lab, results, progress);
  } else {
    RunBlocks(lab, results, progress);
  }
  progress.End();
  EndBesideOfLab(lab);
}
