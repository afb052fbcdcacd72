// SPDX-License-Identifier: MIT
// The set-ups a lab runs: processors, nice, policy and account, every
// combination of those asked for, and whether the lab may take each.
#ifndef PRIORITY_LAB_SETUP_SETUPS_H
#define PRIORITY_LAB_SETUP_SETUPS_H

#include <string>
#include <vector>

#include "setup/account.h"
#include "setup/options.h"

struct Setup {
  int processors = 0;
  std::vector<int> cpus;  // the first of the lab's own processors
  int nice = 0;
  int policy = 0;          // SCHED_*
  bool setPolicy = false;  // false: the lab's own, left as it is
  std::string policyName;  // the word --policy takes
  Account account;
  BesideEntry beside;   // what runs beside the program
  int autogroup = -1;   // kernel.sched_autogroup_enabled to set; -1: as found
  std::string skipped;  // why the lab may not take it, or ""

  std::string Name() const;         // as its files are named
  std::string Description() const;  // as the summary shows it
  // ", beside 2@session, autogroup off", or "".
  std::string BesideDescription() const;
  std::string CpuList() const;  // as taskset -c takes it
  // The class a report of a run under it names, as the platform layer
  // gives that policy and nice.
  std::string ClassName() const;
};

// What a set-up's name says of what runs beside it: "" for nothing, else
// "-beside" and the count, "s" for sessions of their own, "nK" for nice K,
// "gW" for a control group of weight W ("-beside2sn5"); and "-autogroup-on"
// or "-autogroup-off" where the lab sets the sysctl.
std::string BesideNamePart(const BesideEntry& beside, int autogroup);

// kernel.sched_autogroup_enabled as read now: 0 or 1, or -1 where the
// kernel has no such setting or it cannot be read.
int AutogroupNow();

// Processors as taskset -c takes them: neighbours as a range ("0-3,6").
std::string CpuListText(const std::vector<int>& cpus);

// The processors the lab itself may run on, lowest first.
std::vector<int> OwnProcessors();

// Every combination asked for, processors outermost, accounts innermost;
// the ones the lab may not take say why in skipped.
std::vector<Setup> ExpandSetups(const LabOptions& options,
                                const std::vector<int>& ownCpus,
                                const std::vector<Account>& accounts);

#endif
