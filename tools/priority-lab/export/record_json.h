// SPDX-License-Identifier: MIT
// record.json in the lab's folder: where, when, with what and how the lab
// measured. Written first, when the lab begins, again after every step, and
// completed at its end, stopped or not: each time a new file renamed into
// place, so that a lab killed at any moment leaves a whole record.
#ifndef PRIORITY_LAB_EXPORT_RECORD_JSON_H
#define PRIORITY_LAB_EXPORT_RECORD_JSON_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "results/setup_result.h"
#include "results/warnings.h"
#include "run/beside.h"
#include "run/lab_dir.h"
#include "setup/account.h"
#include "setup/machine.h"
#include "setup/options.h"

// record.json's format, as its "format" names it beside the tables': 2
// lists the steps done, with their times and files, where 1 listed those
// begun.
inline constexpr int kRecordJsonFormat = 2;

struct LabRecord {
  const LabDir* dir = nullptr;  // the lab's folder, where record.json is
  // The first record.json's mode and owner, which every later one keeps.
  unsigned mode = 0644;
  long long uid = -1, gid = -1;
  nlohmann::ordered_json facts;
};

// The programs the lab runs, as it found them.
struct RecordPrograms {
  std::string program, levels;  // the paths executed
  // The copies in memory another account executes, or -1.
  int programCopy = -1, levelsCopy = -1;
};

// The facts known when the lab begins: the time, its command line, the
// programs, the system and its scheduler, the accounts and each set-up
// asked for (skipped or not).
nlohmann::ordered_json StartFacts(int argc, char** argv,
                                  const LabOptions& options,
                                  const RecordPrograms& programs,
                                  const std::vector<Account>& accounts,
                                  const std::vector<int>& ownCpus,
                                  const std::vector<SetupResult>& setups);

// A step of the lab: a set-up's model (run 0) or one of its runs, begun
// and ended at these times (UTC), with the files it left in the folder
// ("models/x.tsv", "reports/x-1.stderr").
struct RecordedStep {
  std::string setup;
  int run = 0;
  std::string started, ended;
  std::vector<std::string> files;
};

// The step now under way, or none (setup empty): "unfinished_step", so that
// the record of a lab killed outright names what it was doing.
void RecordUnfinishedStep(LabRecord& record, const RecordedStep& step);

// A step done, once its files are closed and named and its row written,
// in the order the lab took them; the running step is over.
void RecordStep(LabRecord& record, const RecordedStep& step);

// The facts known at the end: the time, the load, what each set-up came
// to, each failed run and why, and how the lab ended ("finished", "stopped
// by SIGTERM", ...).
void EndFacts(LabRecord& record, const std::vector<SetupResult>& setups,
              const std::string& ending);

// The machine, once, as the lab begins: "machine" (virtual or not, whose,
// the set-up processors' SMT siblings and frequency, "not exposed" where
// cpufreq is not), the load average at the start with its part per
// processor online, and the working directory.
void RecordMachine(LabRecord& record, const MachineFacts& machine,
                   const LoadReading& load,
                   const std::string& workingDirectory);
// The load average at the end, beside the one at the start.
void RecordLoadAtEnd(LabRecord& record, const LoadReading& load, int online);
// The lab's folder by its absolute path (null for "").
void RecordFolder(LabRecord& record, const std::string& path);
// Each set-up's runs' conditions, beside what it came to (after EndFacts):
// the median and greatest share of the hypervisor and of other tasks, the
// median and least of its own, and each processor's medians.
void RecordConditions(LabRecord& record,
                      const std::vector<SetupResult>& setups);
// "warnings": each as id, figure, where and what to do, replacing those
// recorded before.
void RecordWarnings(LabRecord& record, const std::vector<Warning>& warnings);

// What the lab found and did about what runs beside its runs, as "beside":
// the autogroup setting found, whether the lab changed it and whether it
// was restored, its guardian, and where control groups are made.
void RecordBesideState(LabRecord& record, const BesideState& state);

// Under the run's step, where its set-up has busy programs or sets the
// autogroup setting: the setting in force, the program's and each busy
// program's autogroup, control group and share of the processors.
void RecordBesideOfRun(LabRecord& record, const Setup& setup,
                       const RunOutcome& outcome);

// A share of the set-up's processors' time in per cent, -1 where the
// sampler's window is none or the time was not read.
double ShareOfProcessors(double seconds, const BesideSample& sample,
                         int processors);

// record.json made new in the folder and written; false with the cause in
// error.
bool CreateRecord(const LabDir& dir, LabRecord& record, std::string& error);

// record.json written anew with the facts as they are now: a new file in
// the folder, of the first one's mode and owner, renamed over the old, so
// that a reader (or a lab killed meanwhile) finds the old record or the
// new, never part of one; false with the cause in error.
bool RewriteRecord(const LabRecord& record, std::string& error);

#endif
