// SPDX-License-Identifier: MIT
#include "run/progress.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "io/clock.h"

namespace {

std::string Clock(double seconds) {
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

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
          Clock(state.elapsed) + " elapsed" +
          (left >= 0 ? ", about " + Clock(left) + " left" : ""),
      "set-up " + Of(state.setup, state.setups, "/") + ", " + shortStep +
          (left >= 0 ? ", " + Clock(left) + " left" : ""),
      Of(state.setup, state.setups, "/") + " " + shortStep +
          (left >= 0 ? " " + Clock(left) : ""),
  };
  const std::size_t room =
      columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0;
  for (const std::string& form : forms) {
    if (form.size() <= room) return form;
  }
  return forms[2].substr(0, room);
}

int TerminalColumns(int fd) {
  winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  const char* columns = getenv("COLUMNS");
  if (columns != nullptr) {
    char* end = nullptr;
    const long value = strtol(columns, &end, 10);
    if (end != columns && *end == '\0' && value > 0 && value < 100000) {
      return static_cast<int>(value);
    }
  }
  return 80;
}

Progress::Progress(int models, int runs)
    : terminal_(isatty(STDERR_FILENO) == 1), start_(MonotonicSeconds()) {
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
  if (terminal_) {
    Draw();
  } else {
    fprintf(stderr, "priority-lab: %s\n", line.c_str());
  }
}

void Progress::Skipped(int runs) {
  --state_.modelsLeft;
  state_.runsLeft -= runs;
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
  state_.elapsed = now - start_;
  fprintf(stderr, "\r\033[K%s",
          ProgressText(state_, TerminalColumns(STDERR_FILENO)).c_str());
}
