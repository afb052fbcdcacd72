// SPDX-License-Identifier: MIT
// record.json in the lab's folder: where, when, with what and how the lab
// measured. Written first, when the lab begins, and completed at its end,
// stopped or not.
#ifndef PRIORITY_LAB_EXPORT_RECORD_JSON_H
#define PRIORITY_LAB_EXPORT_RECORD_JSON_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "results/setup_result.h"
#include "run/beside.h"
#include "run/lab_dir.h"
#include "setup/account.h"
#include "setup/options.h"

struct LabRecord {
  int fd = -1;  // record.json, open while the lab runs
  nlohmann::ordered_json facts;
};

// The programs the lab runs, as it found them.
struct RecordPrograms {
  std::string program, levels;  // the paths executed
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

// One step begun, in the order the lab took them: a set-up's model
// (run 0) or one of its runs.
void RecordStep(LabRecord& record, const std::string& setup, int run);

// The facts known at the end: the time, the load, what each set-up came
// to, each failed run and why, and how the lab ended ("finished", "stopped
// by SIGTERM", ...).
void EndFacts(LabRecord& record, const std::vector<SetupResult>& setups,
              const std::string& ending);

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

// record.json written again from its start with the facts as they are now;
// false with the cause in error.
bool RewriteRecord(const LabRecord& record, std::string& error);

#endif
