// SPDX-License-Identifier: MIT
// How far the lab is, on standard error: a line redrawn in place on a
// terminal, else a line per finished run.
#ifndef PRIORITY_LAB_RUN_PROGRESS_H
#define PRIORITY_LAB_RUN_PROGRESS_H

#include <string>

class Progress {
 public:
  // steps: every model and run the lab means to make.
  explicit Progress(int steps);

  // A step begins: set-up setup of setups, run of runs (0 for its model).
  void Begin(int setup, int setups, int run, int runs);
  // Redraws the terminal's line, at most about once a second.
  void Tick();
  // The step ended; line tells how, where lines are printed.
  void Finished(const std::string& line);
  // A line either way, such as a set-up skipped.
  void Note(const std::string& line);
  // Takes the terminal's line away.
  void End();

 private:
  void Draw();

  bool terminal_;
  int steps_;
  int done_ = 0;
  double start_;
  double drawn_ = -1;
  int setup_ = 0, setups_ = 0, run_ = 0, runs_ = 0;
};

#endif
