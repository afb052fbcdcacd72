// SPDX-License-Identifier: MIT
// The line of progress as a terminal receives it: drawn in place at its
// pace, cleared at the end and for every message; nothing but the messages
// where standard error is no terminal.
#include "io/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>

#include "case_name.h"
#include "forked.h"
#include "io/messages.h"

namespace {

// What a terminal received, byte for byte: a pseudo-terminal in raw mode,
// which changes no line break.
struct Terminal {
  int master = -1;
  int slave = -1;
  Terminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios mode;
    if (slave >= 0 && tcgetattr(slave, &mode) == 0) {
      cfmakeraw(&mode);
      tcsetattr(slave, TCSANOW, &mode);
    }
  }
  ~Terminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  // What has arrived; the writer is gone by now.
  std::string Received() const {
    std::string text;
    const int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    char block[4096];
    for (ssize_t got; (got = read(master, block, sizeof block)) > 0;) {
      text.append(block, static_cast<std::size_t>(got));
    }
    return text;
  }
};

constexpr char kClear[] = "\r\033[K";
constexpr ProgressPace kAtOnce = {0, 0, false};

struct ProgressCase {
  const char* name;
  bool terminal;
  std::size_t total;
  ProgressPace pace;
  std::function<void(ProgressLine&)> actions;
  std::string shown;  // where timed, each time as "M:SS"
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

std::string Drawn(const std::string& line) { return kClear + line; }

// Each time of minutes and seconds, "12:05", as "M:SS": what a run takes is
// not the test's to know.
std::string WithoutTimes(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > at && end + 2 < text.size() && text[end] == ':' &&
        text[end + 1] >= '0' && text[end + 1] <= '5' && text[end + 2] >= '0' &&
        text[end + 2] <= '9') {
      out += "M:SS";
      at = end + 3;
    } else if (end > at) {
      out.append(text, at, end - at);
      at = end;
    } else {
      out += text[at++];
    }
  }
  return out;
}

class Progress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, DrawsWhatItIsToldAtItsPace) {
  const ProgressCase& c = GetParam();
  Terminal terminal;
  if (c.terminal && terminal.slave < 0) {
    GTEST_SKIP() << "no pseudo-terminal to be had";
  }
  const Forked run = RunForked(
      [&c] {
        SetProgramName("tool");
        ProgressLine line("reports", c.total, c.pace);
        c.actions(line);
        return 0;
      },
      -1, c.terminal ? terminal.slave : -1);
  EXPECT_EQ(run.exitCode, 0);
  const std::string shown = c.terminal ? terminal.Received() : run.err;
  EXPECT_EQ(c.pace.timed ? WithoutTimes(shown) : shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Progress,
    ::testing::Values(
        ProgressCase{"NoTerminalNoLine", false, 10, kAtOnce,
                     [](ProgressLine& line) {
                       line.Show(1);
                       line.Step("set-up 1 of 2");
                       line.Tick();
                       line.Clear();
                     },
                     ""},
        ProgressCase{"NoTerminalFinishedAndNotesAreMessages", false, 10,
                     kAtOnce,
                     [](ProgressLine& line) {
                       line.Step("run 1");
                       line.Finished("run 1: rose strictly");
                       line.Note("set-up 2 skipped");
                     },
                     "tool: run 1: rose strictly\ntool: set-up 2 skipped\n"},
        ProgressCase{"CountOfTheTotal", true, 10, kAtOnce,
                     [](ProgressLine& line) { line.Show(3); },
                     Drawn("reports 3 of 10") + kClear},
        ProgressCase{"CountWithoutATotal", true, 0, kAtOnce,
                     [](ProgressLine& line) { line.Show(3); },
                     Drawn("reports 3") + kClear},
        ProgressCase{"NothingBeforeItsTime",
                     true,
                     10,
                     {3600, 0, false},
                     [](ProgressLine& line) {
                       line.Show(1);
                       line.Step("set-up 1 of 2");
                       line.Tick();
                       line.Finished("done");
                     },
                     ""},
        ProgressCase{"ShowAndTickAtTheirPace",
                     true,
                     10,
                     {0, 3600, false},
                     [](ProgressLine& line) {
                       line.Show(1);
                       line.Show(2);
                       line.Tick();
                     },
                     Drawn("reports 1 of 10") + kClear},
        ProgressCase{"StepAndFinishedAtOnce",
                     true,
                     10,
                     {0, 3600, false},
                     [](ProgressLine& line) {
                       line.Step("set-up 1 of 2, run 1 of 5");
                       line.Finished("run 1 done");
                       line.Step("set-up 1 of 2, run 2 of 5");
                     },
                     Drawn("set-up 1 of 2, run 1 of 5") +
                         Drawn("set-up 1 of 2, run 1 of 5") +
                         Drawn("set-up 1 of 2, run 2 of 5") + kClear},
        ProgressCase{"NoteAboveTheLine", true, 10, kAtOnce,
                     [](ProgressLine& line) {
                       line.Show(1);
                       line.Note("set-up 2 skipped");
                     },
                     Drawn("reports 1 of 10") + kClear +
                         "tool: set-up 2 skipped\n" + Drawn("reports 1 of 10") +
                         kClear},
        ProgressCase{"NoteWithoutALine",
                     true,
                     10,
                     {3600, 0, false},
                     [](ProgressLine& line) { line.Note("skipped"); },
                     "tool: skipped\n"},
        ProgressCase{"ClearedBeforeAFaultIsTold", true, 10, kAtOnce,
                     [](ProgressLine& line) {
                       line.Show(1);
                       ClearShownProgress();
                       Complain("a.txt:3: expected a count");
                     },
                     Drawn("reports 1 of 10") + kClear +
                         "tool: a.txt:3: expected a count\n"},
        ProgressCase{"TimedWithTheTimeLeft",
                     true,
                     4,
                     {0, 0, true},
                     [](ProgressLine& line) {
                       line.Step("run 1 of 4");
                       line.Finished("run 1 done");
                       line.Tick();
                     },
                     Drawn("run 1 of 4, M:SS elapsed") +
                         Drawn("run 1 of 4, M:SS elapsed, about M:SS left") +
                         Drawn("run 1 of 4, M:SS elapsed, about M:SS left") +
                         kClear},
        ProgressCase{"TimedWithoutATotal",
                     true,
                     0,
                     {0, 0, true},
                     [](ProgressLine& line) { line.Show(2); },
                     Drawn("reports 2, M:SS elapsed") + kClear}),
    CaseName());

}  // namespace
