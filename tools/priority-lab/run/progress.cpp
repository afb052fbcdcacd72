// SPDX-License-Identifier: MIT
#include "run/progress.h"

#include <stdio.h>
#include <unistd.h>

#include "io/clock.h"

namespace {

std::string Of(int some, int all, const char* between) {
  return std::to_string(some) + between + std::to_string(all);
}

}  // namespace

double TimeLeft(const ProgressState& state) {
  if (state.runsDone == 0) return -1;
  const double perRun = state.runSeconds / state.runsDone;
  // A model not yet timed is taken as long as a run: too much, never less.
  const double perModel =
      state.modelsDone > 0 ? state.modelSeconds / state.modelsDone : perRun;
  return state.runsLeft * perRun + state.modelsLeft * perModel;
}

std::string ProgressText(const ProgressState& state, int columns) {
  const double left = TimeLeft(state);
  const std::string step =
      state.run == 0 ? "its model" : "run " + Of(state.run, state.runs, " of ");
  const std::string shortStep =
      state.run == 0 ? "model" : Of(state.run, state.runs, "/");
  const std::string forms[] = {
      "set-up " + Of(state.setup, state.setups, " of ") + ", " + step + ", " +
          MinutesAndSeconds(state.elapsed) + " elapsed" +
          (left >= 0 ? ", about " + MinutesAndSeconds(left) + " left" : ""),
      "set-up " + Of(state.setup, state.setups, "/") + ", " + shortStep +
          (left >= 0 ? ", " + MinutesAndSeconds(left) + " left" : ""),
      Of(state.setup, state.setups, "/") + " " + shortStep +
          (left >= 0 ? " " + MinutesAndSeconds(left) : ""),
  };
  const std::size_t room =
      columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0;
  for (const std::string& form : forms) {
    if (form.size() <= room) return form;
  }
  return forms[2].substr(0, room);
}

Progress::Progress(int models, int runs)
    : line_("steps", 0, ProgressPace{0, 1.0, false}),
      terminal_(isatty(STDERR_FILENO) == 1),
      start_(MonotonicSeconds()) {
  state_.modelsLeft = models;
  state_.runsLeft = runs;
}

void Progress::Begin(int setup, int setups, int run, int runs) {
  state_.setup = setup;
  state_.setups = setups;
  state_.run = run;
  state_.runs = runs;
  stepStart_ = MonotonicSeconds();
  Draw();
}

void Progress::Tick() {
  if (terminal_ && MonotonicSeconds() - drawn_ >= 1.0) Draw();
}

void Progress::Finished(const std::string& line) {
  const double took = MonotonicSeconds() - stepStart_;
  if (state_.run == 0) {
    ++state_.modelsDone;
    --state_.modelsLeft;
    state_.modelSeconds += took;
  } else {
    ++state_.runsDone;
    --state_.runsLeft;
    state_.runSeconds += took;
  }
  // On a terminal the line moves on; elsewhere each step is told by its
  // own line.
  if (terminal_) {
    Draw();
  } else {
    line_.Finished(line);
  }
}

void Progress::Skipped(int runs) {
  --state_.modelsLeft;
  state_.runsLeft -= runs;
}

void Progress::Note(const std::string& line) { line_.Note(line); }

void Progress::End() { line_.Clear(); }

void Progress::Draw() {
  if (!terminal_) return;
  const double now = MonotonicSeconds();
  drawn_ = now;
  state_.elapsed = now - start_;
  line_.Step(ProgressText(state_, TerminalColumns(STDERR_FILENO)));
}
