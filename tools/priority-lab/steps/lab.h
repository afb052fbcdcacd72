// SPDX-License-Identifier: MIT
// What a lab run holds while it goes on: what it was asked, the programs
// and processors it runs with, its folder, runs.tsv and record.json.
#ifndef PRIORITY_LAB_STEPS_LAB_H
#define PRIORITY_LAB_STEPS_LAB_H

#include <string>
#include <vector>

#include "export/record_json.h"
#include "run/beside.h"
#include "run/lab_dir.h"
#include "setup/account.h"
#include "setup/machine.h"
#include "setup/options.h"

struct Lab {
  LabOptions options;
  std::string program, levels;  // as executed, copies for another account
  ProgramCopy programAsAccount, levelsAsAccount;
  std::vector<int> ownCpus;  // the lab's, for its sampler
  LabDir dir;
  int runsTable = -1;
  LabRecord record;
  bool writeFailed = false;
  double began = 0;  // the monotonic clock as the lab began
  // The machine and its load as the lab began, read once.
  MachineFacts machine;
  LoadReading loadStart;
  BesideState beside;  // what runs beside the runs
};

#endif
