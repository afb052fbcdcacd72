// SPDX-License-Identifier: MIT
// What the lab finds and makes before its first step: the programs, the
// accounts, the copies another account executes, the set-ups and the
// folder.
#ifndef PRIORITY_LAB_STEPS_PREPARE_H
#define PRIORITY_LAB_STEPS_PREPARE_H

#include <vector>

#include "results/setup_result.h"
#include "setup/account.h"
#include "steps/lab.h"

// The programs to run: as named, or those beside the lab; -1, or the
// status to end with, told.
int FindPrograms(Lab& lab);

// The invoking account, and --user's after it; -1, or the status to end
// with, told.
int FindAccounts(const LabOptions& options, std::vector<Account>& accounts);

// Copies of the programs that the other account may execute; false, told,
// where they could not be made.
bool CopyForAccount(Lab& lab, const Account& account, ReachableCopies& copies);

// The folder with runs.tsv's header and the record's first facts; false,
// told, where they could not be written.
bool OpenFolder(Lab& lab);

// A result, not yet begun, for every set-up asked for.
std::vector<SetupResult> PlanSetups(const LabOptions& options,
                                    const std::vector<int>& ownCpus,
                                    const std::vector<Account>& accounts);

// Where the lab may take none of the set-ups (more processors than it has,
// a nice value or policy it may not take), each told as the summary tells
// a set-up skipped, before anything is made: the status to end with, or -1
// where one can be taken.
int RefuseWhereNoneCanBeTaken(const std::vector<SetupResult>& results,
                              bool outClosed);

#endif
