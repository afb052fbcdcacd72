// SPDX-License-Identifier: MIT
// The lab's side of its warnings (results/warnings judges them): the
// machine read as it begins, the figures gathered from its runs, and the
// warnings told before the runs and under the table, and recorded.
#ifndef PRIORITY_LAB_STEPS_LAB_WARNINGS_H
#define PRIORITY_LAB_STEPS_LAB_WARNINGS_H

#include <string>
#include <vector>

#include "results/setup_result.h"
#include "results/warnings.h"
#include "steps/lab.h"

// The machine (under root, "/" on the lab's own) and its load, into lab
// and its record, before the record is first written.
void ReadLabMachine(Lab& lab, const std::vector<SetupResult>& results,
                    const std::string& root = "/");

// Once its folder is open: the folder's absolute path and the warnings
// known before the runs recorded, and those told on standard error.
void WarnBeforeRuns(Lab& lab, const std::vector<SetupResult>& results);

// What the warnings are judged from, as the lab and its results stand;
// ended adds the set-ups' runs and the load now.
WarningInput WarningInputOf(const Lab& lab,
                            const std::vector<SetupResult>& results,
                            bool ended);

// Every warning at the end, recorded with the load at the end and each
// set-up's conditions (after EndFacts).
std::vector<Warning> WarnAtEnd(Lab& lab,
                               const std::vector<SetupResult>& results);

#endif
