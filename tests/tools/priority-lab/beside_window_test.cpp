// SPDX-License-Identifier: MIT
// The beside shares while all seven levels ran, on readings and runs made
// up here: the window the sampler finds in the workers' readings and the
// end wait after it, the shares of the processors in both, runs.tsv's
// columns of them, and the verdict's sentence of a set-up beside busy
// programs, in one group with them and apart.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "export/runs_tsv.h"
#include "levels_oracle.h"
#include "report_of_tallies.h"
#include "results/beside_model.h"
#include "results/columns.h"
#include "results/verdict.h"
#include "run/sampler.h"

namespace {

// ---- The window in the readings.

// A worker's readings: seen from sample `seen`, at its final setting (nice
// rank + 1; before it, the main thread's nice 0) from `atLevel`, last read
// at `last`, running `rate` seconds a second.
struct Worker {
  int seen = 0, atLevel = 0, last = 7;
  double rate = 0.1;
};

struct WindowCase {
  const char* name;
  std::vector<Worker> workers;  // by rank, seven
  std::vector<double> busy;     // a busy program's run time by sample
  // What the window must be: its samples (from, to) and the end's last
  // sample; -1 from where there is no window.
  int from, to, end;
  int lastRank;
  bool busyInWindow, busyInEnd;  // read at both ends of each
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

// Samples 0.1 s apart.
double TimeOf(int sample) { return 0.1 * sample; }

std::vector<Worker> Seven(Worker worker = Worker()) {
  return std::vector<Worker>(kLevels, worker);
}

std::vector<Worker> With(std::vector<Worker> workers, int rank, Worker one) {
  workers[rank] = one;
  return workers;
}

// A busy program running the whole second, unread where -1 is given.
std::vector<double> Busy(int unreadAt = -1) {
  std::vector<double> runs;
  for (int k = 0; k < 8; ++k) runs.push_back(k == unreadAt ? -1 : TimeOf(k));
  return runs;
}

class AllRanWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(AllRanWindow, RunsFromAllSevenAtTheirSettingsToTheFirstEnd) {
  const WindowCase& c = GetParam();
  std::vector<std::vector<ThreadReading>> readings(kLevels);
  std::vector<double> times;
  for (int k = 0; k < 8; ++k) times.push_back(TimeOf(k));
  for (int rank = 0; rank < kLevels; ++rank) {
    const Worker& w = c.workers[rank];
    for (int k = w.seen; k <= w.last; ++k) {
      ThreadReading reading;
      reading.sample = k;
      reading.run = w.rate * TimeOf(k);
      reading.state = 'R';
      reading.policy = SCHED_OTHER;
      reading.nice = k >= w.atLevel ? rank + 1 : 0;
      readings[rank].push_back(reading);
    }
  }
  BySample bySample;
  for (int rank = 0; rank < kLevels; ++rank) {
    bySample[rank].assign(times.size(), nullptr);
    for (const ThreadReading& reading : readings[rank]) {
      bySample[rank][reading.sample] = &reading;
    }
  }
  BesideSample beside;
  AddAllRanWindow(bySample, times, {c.busy}, beside);
  EXPECT_EQ(beside.lastRank, c.lastRank);
  if (c.from < 0) {
    EXPECT_EQ(beside.allRan, 0);
    EXPECT_TRUE(beside.allRanBusy.empty());
    EXPECT_EQ(beside.endWait, 0);
    return;
  }
  const double window = TimeOf(c.to) - TimeOf(c.from);
  EXPECT_NEAR(beside.allRan, window, 1e-12);
  for (int rank = 0; rank < kLevels; ++rank) {
    EXPECT_NEAR(beside.allRanLevels[rank], c.workers[rank].rate * window, 1e-12)
        << rank;
  }
  ASSERT_EQ(beside.allRanBusy.size(), 1u);
  EXPECT_NEAR(beside.allRanBusy[0], c.busyInWindow ? window : -1, 1e-12);
  const double end = TimeOf(c.end) - TimeOf(c.to);
  EXPECT_NEAR(beside.endWait, end, 1e-12);
  if (end <= 0) {
    EXPECT_TRUE(beside.endBusy.empty());
    EXPECT_EQ(beside.endProgram, 0);
    return;
  }
  double program = 0;
  for (const Worker& w : c.workers) {
    program += w.rate * (TimeOf(w.last) - TimeOf(c.to));
  }
  EXPECT_NEAR(beside.endProgram, program, 1e-12);
  ASSERT_EQ(beside.endBusy.size(), 1u);
  EXPECT_NEAR(beside.endBusy[0], c.busyInEnd ? end : -1, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, AllRanWindow,
    ::testing::Values(
        // All seven read at their settings from the first sample to the
        // last: the whole sampling, and no end wait.
        WindowCase{"AllFromFirstToLast", Seven(), Busy(), 0, 7, 7, -1, true,
                   false},
        // NORMAL took its setting at the third sample: from there.
        WindowCase{"ASettingTakenLate", With(Seven(), 3, Worker{0, 2, 7, 0.2}),
                   Busy(), 2, 7, 7, -1, true, false},
        // TIME_CRITICAL made late, seen first at sample 3 at its setting.
        WindowCase{"AWorkerMadeLate", With(Seven(), 6, Worker{3, 3, 7, 0.4}),
                   Busy(), 3, 7, 7, -1, true, false},
        // The six fair levels end after sample 5, IDLE after 7: the end
        // wait is IDLE's, the busy program running through it.
        WindowCase{"IdleLeftLast",
                   With(Seven(Worker{0, 0, 5, 0.15}), 0, Worker{0, 0, 7, 0.01}),
                   Busy(), 0, 5, 7, 0, true, true},
        // Two left last: none named.
        WindowCase{
            "TwoLeftLast",
            With(With(Seven(Worker{0, 0, 4, 0.1}), 0, Worker()), 1, Worker()),
            Busy(), 0, 4, 7, -1, true, true},
        // The busy program not read at the last sample: the window's share
        // is known, the end wait's not.
        WindowCase{"BusyUnreadAtTheEnd",
                   With(Seven(Worker{0, 0, 5, 0.1}), 0, Worker{0, 0, 7, 0.01}),
                   Busy(7), 0, 5, 7, 0, true, false},
        // Nor at the first: the window's not.
        WindowCase{"BusyUnreadAtTheStart", Seven(), Busy(0), 0, 7, 7, -1, false,
                   false},
        // IDLE ended before TIME_CRITICAL began: no sample had all seven.
        WindowCase{"NoSampleHadAllSeven",
                   With(With(Seven(), 0, Worker{0, 0, 2, 0.1}), 6,
                        Worker{3, 3, 7, 0.1}),
                   Busy(), -1, -1, -1, -1, false, false}),
    CaseName());

// A worker never read leaves no window.
TEST(AllRanWindowOf, AWorkerNeverReadLeavesNone) {
  std::vector<ThreadReading> readings(8);
  BySample bySample;
  for (int rank = 0; rank < kLevels; ++rank) {
    bySample[rank].assign(8, nullptr);
    if (rank == 4) continue;
    for (int k = 0; k < 8; ++k) bySample[rank][k] = &readings[k];
  }
  for (int k = 0; k < 8; ++k) readings[k].sample = k;
  BesideSample beside;
  AddAllRanWindow(bySample, {0, .1, .2, .3, .4, .5, .6, .7}, {Busy()}, beside);
  EXPECT_EQ(beside.allRan, 0);
  EXPECT_EQ(beside.endWait, 0);
  EXPECT_TRUE(beside.allRanBusy.empty());
}

// ---- The shares of the processors in them.

// IDLE to TIME_CRITICAL as the root levels at nice 0: SCHED_IDLE, then nice
// 4 to -6.
const int kRootNices[kLevels] = {0, 4, 2, 0, -2, -4, -6};

RunSample Sampled() {
  RunSample sample;
  sample.taken = true;
  sample.samples = 2;
  for (int rank = 0; rank < kLevels; ++rank) {
    sample.levels[rank].placed =
        rank == 0 ? IdleThread() : FairThread(kRootNices[rank]);
    sample.levels[rank].policy = rank == 0 ? SCHED_IDLE : SCHED_OTHER;
    sample.levels[rank].nice = kRootNices[rank];
  }
  return sample;
}

TEST(BesideShares, WhileAllRanAndInTheEndWaitArePerCentOfTheProcessors) {
  RunSample sample = Sampled();
  BesideSample& beside = sample.beside;
  beside.allRan = 0.5;
  beside.allRanLevels = {0.001, 0.02, 0.03, 0.04, 0.06, 0.1, 0.2};
  beside.allRanBusy = {0.049, -1};
  beside.endWait = 0.25;
  beside.endProgram = 0.005;
  beside.endBusy = {0.2, 0.045};
  beside.lastRank = 0;
  for (const int processors : {1, 2}) {
    SCOPED_TRACE(processors);
    const BesideShares got = MeasuredWhileAllRan(sample, processors);
    ASSERT_TRUE(got.known);
    const double whole = 0.5 * processors;
    double program = 0;
    for (int rank = 0; rank < kLevels; ++rank) {
      EXPECT_NEAR(got.level[rank], 100 * beside.allRanLevels[rank] / whole,
                  1e-9);
      program += 100 * beside.allRanLevels[rank] / whole;
    }
    EXPECT_NEAR(got.program, program, 1e-9);
    ASSERT_EQ(got.busy.size(), 2u);
    EXPECT_NEAR(got.busy[0], 9.8 / processors, 1e-9);
    EXPECT_EQ(got.busy[1], -1);
    const EndWait wait = MeasuredEndWait(sample, processors);
    ASSERT_TRUE(wait.known);
    EXPECT_EQ(wait.seconds, 0.25);
    EXPECT_NEAR(wait.program, 2.0 / processors, 1e-9);
    EXPECT_NEAR(wait.busy, 98.0 / processors, 1e-9);
    EXPECT_EQ(wait.lastRank, 0);
  }
  // A busy program unread in the end wait leaves their share unknown.
  beside.endBusy[1] = -1;
  EXPECT_EQ(MeasuredEndWait(sample, 1).busy, -1);
  // No window, or workers not told apart: nothing known.
  RunSample none = sample;
  none.beside.allRan = 0;
  EXPECT_FALSE(MeasuredWhileAllRan(none, 1).known);
  EXPECT_FALSE(MeasuredEndWait(none, 1).known);
  RunSample failed = sample;
  failed.failure = "3 threads beside the main one";
  EXPECT_FALSE(MeasuredWhileAllRan(failed, 1).known);
  EXPECT_FALSE(MeasuredEndWait(failed, 1).known);
}

// ---- A set-up beside busy programs, made up: one processor, the root
// levels, the busy programs running at the model's share while all seven
// ran, and IDLE left last.

struct Made {
  int count = 1;
  bool session = false;
  int autogroup = 1;
  double besideShift = 0;  // points more for the busy programs than modelled
  double endWait = 0.6;
  double endIdle = 0.5;  // IDLE's per cent of the end wait
};

// The model's share of the busy programs, by an oracle of its own: in one
// group the weights (IDLE 3, then 423 to 3906) against count × 1024; apart,
// each autogroup an equal part.
double ModelledBusy(const Made& made) {
  const double levels = 3 + 423 + 655 + 1024 + 1586 + 2501 + 3906;
  if (made.session && made.autogroup == 1) {
    return 100.0 * made.count / (made.count + 1);
  }
  return 100.0 * made.count * 1024 / (levels + made.count * 1024);
}

SetupResult BesideSetup(const Made& made) {
  SetupResult result;
  result.setup.processors = 1;
  result.setup.cpus = {0};
  result.setup.policyName = "other";
  result.setup.account.name = result.setup.account.fileName = "root";
  result.setup.beside.count = made.count;
  result.setup.beside.session = made.session;
  result.ran = true;
  const double busy = ModelledBusy(made) + made.besideShift;
  const double levels = 3 + 423 + 655 + 1024 + 1586 + 2501 + 3906;
  const int weights[kLevels] = {3, 423, 655, 1024, 1586, 2501, 3906};
  for (int run = 1; run <= 3; ++run) {
    RunOutcome outcome;
    outcome.run = run;
    outcome.reportName = "reports/p-" + std::to_string(run) + ".txt";
    outcome.readable = true;
    outcome.report = TalliesOf({229, 2746, 4253, 6645, 10296, 16233, 25349});
    outcome.sample = Sampled();
    BesideSample& beside = outcome.sample.beside;
    // 1 s with all seven, then the end wait: over the whole run the busy
    // programs had the rest of it.
    beside.allRan = 1.0;
    double program = 0;
    for (int rank = 0; rank < kLevels; ++rank) {
      beside.allRanLevels[rank] = (100 - busy) / 100 * weights[rank] / levels;
      program += beside.allRanLevels[rank];
      outcome.sample.levels[rank].run = beside.allRanLevels[rank];
    }
    beside.endWait = made.endWait;
    beside.endProgram = made.endIdle / 100 * made.endWait;
    outcome.sample.levels[0].run += beside.endProgram;
    beside.lastRank = made.endWait > 0 ? 0 : -1;
    beside.window = 1.0 + made.endWait;
    beside.program = program + beside.endProgram;
    BesideFacts& facts = outcome.beside;
    facts.autogroupEnabled = made.autogroup;
    facts.programAutogroup = "/autogroup-1 nice 0";
    facts.programCgroup = "0::/";
    for (int at = 0; at < made.count; ++at) {
      const double own = busy / 100 / made.count;
      const double end = (made.endWait - beside.endProgram) / made.count;
      beside.allRanBusy.push_back(own);
      beside.endBusy.push_back(end);
      beside.busy.push_back(own + end);
      facts.pids.push_back(100 + at);
      facts.autogroups.push_back(
          made.session ? "/autogroup-" + std::to_string(2 + at) + " nice 0"
                       : "/autogroup-1 nice 0");
      facts.cgroups.push_back("0::/");
    }
    AddToSummary(result.summary, outcome.report);
    result.outcomes.push_back(outcome);
  }
  return result;
}

struct SentenceCase {
  const char* name;
  Made made;
  std::vector<std::string> says;   // in this order
  std::vector<std::string> never;  // nowhere
};

void PrintTo(const SentenceCase& c, std::ostream* os) { *os << c.name; }

class BesideVerdict : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(BesideVerdict, SaysTheSharesWhileAllRanAndTheEndWait) {
  const SentenceCase& c = GetParam();
  std::string text;
  for (const std::string& sentence : VerdictOfSetup(BesideSetup(c.made))) {
    text += sentence + " ";
  }
  std::size_t from = 0;
  for (const std::string& expected : c.says) {
    const std::size_t at = text.find(expected, from);
    EXPECT_NE(at, std::string::npos) << expected << "\nin: " << text;
    if (at != std::string::npos) from = at + expected.size();
  }
  for (const std::string& absent : c.never) {
    EXPECT_EQ(text.find(absent), std::string::npos)
        << absent << "\nin: " << text;
  }
}

// Whole-run shares of the made-up runs: the busy programs' share of the
// whole window, which the cases name.
INSTANTIATE_TEST_SUITE_P(
    Setups, BesideVerdict,
    ::testing::Values(
        // One group: the busy program's share is the question, 9.2 % by
        // the weights; over 1.6 s it had (0.0921 + 0.597) / 1.6 = 43 %.
        SentenceCase{"OneInTheLabsSession",
                     Made{},
                     {"Beside one busy program in the lab's session, while all "
                      "seven levels ran the busy program had 9.2 % of the "
                      "processor (the weights give 9.2 %) and TIME_CRITICAL "
                      "35.1 % (35.1 %); over the whole run the busy program "
                      "had 43 %: at the end IDLE waited 0.6 s for a turn "
                      "while the busy program ran alone (see "
                      "docs/linux-levels.md)."},
                     {"autogroups", "autogroup off"}},
        // Four, 1 point above the weights: 28.9 % by them.
        SentenceCase{"FourInTheLabsSessionAbove",
                     Made{4, false, 1, 1.0},
                     {"Beside 4 busy programs in the lab's session, while all "
                      "seven levels ran the busy programs together had 29.9 % "
                      "of the processor (the weights give 28.9 %)",
                      "at the end IDLE waited 0.6 s for a turn while the busy "
                      "programs ran (see docs/linux-levels.md)."},
                     {"ran alone"}},
        // Apart: the program's share, autogroups sharing equally; no end
        // wait, the whole run as while all ran, so not said again.
        SentenceCase{"OneInAnotherSession",
                     Made{1, true, 1, 2.0, 0, 0},
                     {"Beside one busy program in another session, while all "
                      "seven levels ran the program had 48.0 % of the "
                      "processor (the model of autogroups sharing equally "
                      "gives 50.0 %); its TIME_CRITICAL 18.6 %, as the "
                      "weights inside its part give (19.3 %)."},
                     {"whole run", "waited", "autogroup off"}},
        // Sessions, autogroup off: one group again.
        SentenceCase{"OneInAnotherSessionAutogroupOff",
                     Made{1, true, 0},
                     {"Beside one busy program in another session with "
                      "autogroup off, while all seven levels ran the busy "
                      "program had 9.2 % of the processor (the weights give "
                      "9.2 %)",
                      "at the end IDLE waited 0.6 s"},
                     {"autogroups sharing"}},
        // IDLE ran much of its end: it did not wait.
        SentenceCase{"IdleRanOnAtTheEnd",
                     Made{1, false, 1, 0, 0.6, 40},
                     {"at the end IDLE ran on 0.6 s after the others ended, "
                      "with 40.0 % of it (see docs/linux-levels.md)."},
                     {"waited"}}),
    CaseName());

// A set-up without any window read says so, and one with nothing beside it
// says nothing of busy programs.
TEST(BesideVerdictOf, NoWindowAndNothingBeside) {
  SetupResult none = BesideSetup(Made{});
  for (RunOutcome& outcome : none.outcomes) outcome.sample.beside.allRan = 0;
  std::string text;
  for (const std::string& sentence : VerdictOfSetup(none)) text += sentence;
  EXPECT_NE(text.find("Beside one busy program in the lab's session, the "
                      "shares while all seven levels ran are not known: no "
                      "run had samples with all seven at their settings."),
            std::string::npos)
      << text;
  // Real-time levels: the model's reason is theirs, not the weights'.
  SetupResult realtime = BesideSetup(Made{});
  for (RunOutcome& outcome : realtime.outcomes) {
    for (int rank = 0; rank < kLevels; ++rank) {
      outcome.sample.levels[rank].placed = RealtimeThread(rank + 1);
    }
  }
  realtime.setup.policyName = "fifo";
  realtime.setup.policy = SCHED_FIFO;
  text.clear();
  for (const std::string& sentence : VerdictOfSetup(realtime)) {
    text += sentence;
  }
  EXPECT_NE(text.find("(the model of real time before fair tasks gives 0.0 %)"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("the weights give"), std::string::npos) << text;
  SetupResult alone = BesideSetup(Made{});
  alone.setup.beside.count = 0;
  text.clear();
  for (const std::string& sentence : VerdictOfSetup(alone)) text += sentence;
  EXPECT_EQ(text.find("Beside"), std::string::npos) << text;
}

// ---- runs.tsv's columns of them.

std::map<std::string, std::string> RowFields(const SetupResult& result,
                                             const RunOutcome& outcome) {
  std::istringstream header(RunsHeader()), row(RunsRow(result.setup, outcome));
  std::map<std::string, std::string> fields;
  std::string name, value;
  while (std::getline(header, name, '\t') && std::getline(row, value, '\t')) {
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (!name.empty() && name.back() == '\n') name.pop_back();
    fields[name] = value;
  }
  return fields;
}

TEST(BesideColumns, HoldTheWindowTheEndWaitAndTheirShares) {
  Made made;
  made.count = 2;
  const SetupResult result = BesideSetup(made);
  const std::map<std::string, std::string> f =
      RowFields(result, result.outcomes[0]);
  // 1 s with all seven, the busy two at 28.9 % by the weights' oracle.
  EXPECT_EQ(f.at("all_ran_s"), "1.000");
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ModelledBusy(made));
  EXPECT_EQ(f.at("all_ran_beside_share"), text);
  std::snprintf(text, sizeof text, "%.2f", 100 - ModelledBusy(made));
  EXPECT_EQ(f.at("all_ran_program_share"), text);
  std::snprintf(text, sizeof text, "%.2f,%.2f", ModelledBusy(made) / 2,
                ModelledBusy(made) / 2);
  EXPECT_EQ(f.at("all_ran_beside_shares"), text);
  EXPECT_EQ(std::count(f.at("all_ran_levels_share").begin(),
                       f.at("all_ran_levels_share").end(), ','),
            kLevels - 1);
  EXPECT_EQ(f.at("end_wait_s"), "0.600");
  EXPECT_EQ(f.at("end_wait_program_share"), "0.50");
  EXPECT_EQ(f.at("end_wait_beside_share"), "99.50");
  // Without a window, none of them.
  SetupResult none = result;
  none.outcomes[0].sample.beside.allRan = 0;
  const std::map<std::string, std::string> g =
      RowFields(none, none.outcomes[0]);
  for (const char* name :
       {"all_ran_s", "all_ran_program_share", "all_ran_beside_share",
        "all_ran_beside_shares", "all_ran_levels_share", "end_wait_s",
        "end_wait_program_share", "end_wait_beside_share"}) {
    EXPECT_EQ(g.at(name), "-") << name;
  }
}

}  // namespace
