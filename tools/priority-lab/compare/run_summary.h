// SPDX-License-Identifier: MIT
// --summary DIR: a lab folder's verdicts printed again.
#ifndef PRIORITY_LAB_COMPARE_RUN_SUMMARY_H
#define PRIORITY_LAB_COMPARE_RUN_SUMMARY_H

#include <string>

// What --summary prints of the folder dir: its summary.txt where it holds
// one, else the runs of its runs.tsv counted again (for a lab ended before
// it could write summary.txt). False, with why (escaped) in error, where
// dir is no lab's folder or its files are not the lab's.
bool FolderSummary(const std::string& dir, std::string& text,
                   std::string& error);

// --summary DIR: the status to end with, the fault told.
int RunSummary(const std::string& dir);

#endif
