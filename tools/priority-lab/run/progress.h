// SPDX-License-Identifier: MIT
// How far the lab is, on standard error, through the tools' one progress
// line (io/progress_line.h): what the line says, and the pace of each kind
// of step it estimates the time left by.
#ifndef PRIORITY_LAB_RUN_PROGRESS_H
#define PRIORITY_LAB_RUN_PROGRESS_H

#include <string>

#include "io/progress_line.h"

// Where the lab is, as its line shows it.
struct ProgressState {
  int setup = 0, setups = 0;  // set-up setup of setups
  int run = 0, runs = 0;      // run of runs, run 0 for its model
  double elapsed = 0;         // seconds since the lab began
  // Steps of each kind finished and still to come, and the seconds those
  // finished took.
  int modelsDone = 0, modelsLeft = 0, runsDone = 0, runsLeft = 0;
  double modelSeconds = 0, runSeconds = 0;
};

// The seconds left: each kind's steps to come at the pace of those of its
// kind finished (a model takes a fraction of a run, and the models come
// first when interleaved); -1 while no run has finished, whose pace is then
// not known.
double TimeLeft(const ProgressState& state);

// The line in at most columns - 1 characters, so that a terminal never
// wraps it: "set-up 3 of 12, run 2 of 5, 0:12 elapsed, about 1:30 left",
// shorter forms where that is too wide ("3/12 2/5 1:30 left"), and the
// shortest cut in the narrowest.
std::string ProgressText(const ProgressState& state, int columns);

class Progress {
 public:
  // Every model and run the lab means to make.
  Progress(int models, int runs);

  // A step begins: set-up setup of setups, run of runs (0 for its model).
  void Begin(int setup, int setups, int run, int runs);
  // Redraws the terminal's line, at most about once a second.
  void Tick();
  // The step ended; line tells how, where lines are printed.
  void Finished(const std::string& line);
  // The model step found its set-up not to be taken: it and its runs are
  // not to come.
  void Skipped(int runs);
  // A line either way, such as a set-up skipped.
  void Note(const std::string& line);
  // Takes the terminal's line away.
  void End();

 private:
  void Draw();

  ProgressLine line_;
  bool terminal_;
  double start_;
  double stepStart_ = 0;
  double drawn_ = -1;
  ProgressState state_;
};

#endif
