// SPDX-License-Identifier: MIT
// What priority-lab was asked to do, from its command line.
#ifndef PRIORITY_LAB_SETUP_OPTIONS_H
#define PRIORITY_LAB_SETUP_OPTIONS_H

#include <string>
#include <vector>

struct LabOptions {
  int runs = 5;
  std::string dir;  // empty: priority-lab-YYYYmmdd-HHMMSS
  // Processor counts; 0 stands for all of the lab's own.
  std::vector<int> processors = {1, 2, 0};
  std::vector<int> nices = {0, 10};
  std::vector<std::string> policies;  // empty: the lab's own
  std::string user;                   // empty: only the invoking account
  std::string program;                // empty: the one beside the lab
  std::string levels;                 // empty: the one beside the lab
  // Run k of every set-up before run k+1; false: set-up after set-up.
  bool interleaved = true;
  // --compare DIR_A DIR_B: the two labs to compare, and no lab run; -o
  // then names the figure.
  std::vector<std::string> compare;
  // --tsv, with --compare only: its figures for scripts.
  bool compareTsv = false;
  int timeout = 600;  // seconds a run or model may take
};

// The longest --timeout, a week.
inline constexpr int kLongestTimeout = 7 * 24 * 3600;

// The usage error's two lines on standard error, for a fault found after
// parsing; returns 2.
int LabUsageError(const std::string& problem);

// The longest series the lab runs per set-up.
inline constexpr int kMostRuns = 10000;

// Fills options from argv. Returns -1 to go on, else the exit status to end
// with (0 after --help), the cause told on standard error.
int ParseOptions(int argc, char** argv, LabOptions& options);

#endif
