// SPDX-License-Identifier: MIT
// What became of one run: how its child ended, the kernel's accounting of
// its workers as the sampler read it, and its report.
#ifndef PRIORITY_LAB_RESULTS_RUN_H
#define PRIORITY_LAB_RESULTS_RUN_H

#include <sys/types.h>

#include <array>
#include <string>
#include <vector>

#include "experiment/priority_levels.h"
#include "model/placement.h"
#include "report/report_parser.h"
#include "results/conditions.h"

// How a child (a run or a model) ended.
struct ChildResult {
  bool started = false;       // the program was executed
  std::string setupFailure;   // what the child could not do, and why
  bool setupRefused = false;  // the kernel refused it a part of the set-up
  bool exited = false;
  int exitCode = -1;
  int signal = 0;              // the signal that ended it
  bool interrupted = false;    // ended because the lab was asked to stop
  int timedOutAfter = 0;       // the timeout's seconds, where it ended the run
  bool tooLong = false;        // its output reached the bound of one file
  bool realtimeLimit = false;  // it ran under the lab's RLIMIT_RTTIME
  // From the lab's clock, fork to reaping, and the child's rusage.
  double wallSeconds = 0;
  double userSeconds = 0;
  double systemSeconds = 0;
  long voluntarySwitches = 0;
  long involuntarySwitches = 0;
};

// A worker of the run, by the level it was found to hold.
struct SampledLevel {
  pid_t tid = 0;
  int policy = 0, nice = 0, rtPriority = 0;  // as last read
  PlacedThread placed;
  double run = 0, wait = 0;   // seconds, as last read
  double runBeforeLevel = 0;  // its run time when first seen at its level
  long turns = 0;
  long migrations = -1, involuntary = -1;
  std::vector<double> onCpu;  // seconds of run time on each processor
};

// What ran beside the run as the sampler read it, over the window in which
// the program's threads beside its main one ran (from the sample before
// the first was seen to the last that saw one; from the busy programs'
// reading just before the run where a thread was made before the first
// sample; the whole sampling where it made none): the program's processor
// time in it (all its threads, each made one's whole) and each busy
// program's, on the set-up's processors.
struct BesideSample {
  double window = 0;
  double program = 0;
  std::vector<double> busy;  // by busy program; -1 where not read
  // While all seven workers ran: from the first sample that read every one
  // at the setting it ended at to the last that read every one (the sample
  // before the first one's exit); 0 where no two samples are so. Each
  // level's run time in it by rank, and each busy program's (-1: not read).
  double allRan = 0;
  std::array<double, WORKER_COUNT> allRanLevels{};
  std::vector<double> allRanBusy;
  // The end wait: from that sample to the last that read any worker (the
  // one before the last one's exit); the workers' run time in it, each
  // busy program's (-1: not read), and the rank of the worker read last
  // (-1 where two or more were, or none).
  double endWait = 0;
  double endProgram = 0;
  std::vector<double> endBusy;
  int lastRank = -1;
};

struct RunSample {
  bool taken = false;   // the sampler ran
  std::string failure;  // why the workers could not be told, or ""
  double period = 0;    // seconds between samples
  int samplerCpu = -1;  // its own processor, -1 where it shared the run's
  int samples = 0;
  std::array<SampledLevel, WORKER_COUNT> levels;  // by rank, IDLE first
  std::vector<double> intervalSeconds;            // each interval's length
  std::vector<PlacementInterval> intervals;       // by rank
  BesideSample beside;
};

// Where the program and each busy program beside it ran: autogroup
// (/proc/PID/autogroup) and cpu control group (/proc/PID/cgroup), the
// group the lab made and its weight, the autogroup setting in force.
struct BesideFacts {
  std::string programAutogroup, programCgroup;
  std::string programWeight;  // its group's, "cpu.shares 1024"; "": none
  std::vector<pid_t> pids;
  std::vector<std::string> autogroups, cgroups;  // by busy program
  std::string group, weight;                     // "" where none was made
  int autogroupEnabled = -1;                     // -1: not read
  double headStart = 0;  // seconds they ran before the run
};

// How it ran, for runs.tsv and the summary: "3 ms on cpu 5", or "50 ms
// sharing the run's processors".
std::string SamplingText(const RunSample& sample);

struct RunOutcome {
  int run = 0;               // from 1
  std::string reportName;    // reports/SETUP-RUN.txt
  std::string stderrName;    // reports/SETUP-RUN.stderr, "" when not kept
  bool stderrEmpty = false;  // nothing reached it (or a full disk took it)
  ChildResult child;
  bool readable = false;     // the reader took the report
  Report report;             // its tallies, when readable; no entries kept
  std::string fault;         // why the run failed, "" when it did not
  bool notMeasured = false;  // failed so: its workers ran next to nothing
  RunSample sample;          // the kernel's accounting of its workers
  // When it began, in UTC to the millisecond ("" where not told) and in
  // seconds since the lab began (-1), and what else had its processors.
  std::string startedUtc;
  double sinceLab = -1;
  RunConditions conditions;
  BesideFacts beside;  // what ran beside it, where
};

#endif
