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
#include "results/warnings.h"
#include "run/lab_dir.h"
#include "setup/account.h"
#include "setup/machine.h"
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

// record.json made new in the folder and written; false with the cause in
// error.
bool CreateRecord(const LabDir& dir, LabRecord& record, std::string& error);

// record.json written again from its start with the facts as they are now;
// false with the cause in error.
bool RewriteRecord(const LabRecord& record, std::string& error);

#endif
