// SPDX-License-Identifier: MIT
#include "run/progress.h"

#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "io/clock.h"

namespace {

std::string Clock(double seconds) {
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

Progress::Progress(int steps)
    : terminal_(isatty(STDERR_FILENO) == 1),
      steps_(steps),
      start_(MonotonicSeconds()) {}

void Progress::Begin(int setup, int setups, int run, int runs) {
  setup_ = setup;
  setups_ = setups;
  run_ = run;
  runs_ = runs;
  Draw();
}

void Progress::Tick() {
  if (terminal_ && MonotonicSeconds() - drawn_ >= 1.0) Draw();
}

void Progress::Finished(const std::string& line) {
  ++done_;
  if (terminal_) {
    Draw();
  } else {
    fprintf(stderr, "priority-lab: %s\n", line.c_str());
  }
}

void Progress::Note(const std::string& line) {
  if (terminal_) fputs("\r\033[K", stderr);
  fprintf(stderr, "priority-lab: %s\n", line.c_str());
  if (terminal_) Draw();
}

void Progress::End() {
  if (terminal_) fputs("\r\033[K", stderr);
}

void Progress::Draw() {
  if (!terminal_) return;
  const double now = MonotonicSeconds();
  drawn_ = now;
  const double elapsed = now - start_;
  std::string left = "";
  if (done_ > 0) {
    left = ", about " + Clock(elapsed / done_ * (steps_ - done_)) + " left";
  }
  const std::string step = run_ == 0 ? "its model"
                                     : "run " + std::to_string(run_) + " of " +
                                           std::to_string(runs_);
  fprintf(stderr, "\r\033[Kset-up %d of %d, %s, %s elapsed%s", setup_, setups_,
          step.c_str(), Clock(elapsed).c_str(), left.c_str());
}
