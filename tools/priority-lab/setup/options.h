// SPDX-License-Identifier: MIT
// What priority-lab was asked to do, from its command line.
#ifndef PRIORITY_LAB_SETUP_OPTIONS_H
#define PRIORITY_LAB_SETUP_OPTIONS_H

#include <string>
#include <vector>

// What the lab keeps of each run's report (--keep): the report as the
// program wrote it, the same compressed (gzip, reports/SETUP-RUN.txt.gz), or
// none of it, only its tallies in runs.tsv's row.
enum class Keep { kAll, kGz, kTally };

// --keep's word for what is kept: all, gz or tally.
const char* KeepWord(Keep keep);

// What runs beside the program in a set-up: count busy programs on its
// processors, each in the lab's session or a new one, at a nice value, and
// in a control group of cpu.weight weight the lab makes for them.
struct BesideEntry {
  int count = 0;         // 0: nothing beside the run
  bool session = false;  // each in a session (an autogroup) of its own
  int nice = 0;
  int weight = 0;  // 0: in the lab's own control group
  bool operator==(const BesideEntry& other) const {
    return count == other.count && session == other.session &&
           nice == other.nice && weight == other.weight;
  }
};

// The most busy programs one entry may start.
inline constexpr int kMostBeside = 64;
// cpu.weight's range (cgroup v2).
inline constexpr int kLeastWeight = 1;
inline constexpr int kMostWeight = 10000;

// An entry as --beside takes it: "0", "N", "N@session", "N@nice=K",
// "N@cgroup=W", qualifiers joined by '@' each once; "" once read, else the
// usage error's text.
std::string ParseBesideEntry(const std::string& option, const std::string& text,
                             BesideEntry& entry);

// The entry as --beside would take it again: "0", "2@session@nice=5".
std::string BesideText(const BesideEntry& entry);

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
  Keep keep = Keep::kAll;
  // --summary DIR: the folder whose verdicts to print again, and no lab
  // run; empty for none.
  std::string summary;
  // What runs beside the program; nothing by default.
  std::vector<BesideEntry> beside = {BesideEntry{}};
  // kernel.sched_autogroup_enabled to run under, 0 or 1; empty: as found.
  std::vector<int> autogroups;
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
