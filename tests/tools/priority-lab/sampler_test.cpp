// SPDX-License-Identifier: MIT
// The lab's sampler on a stand-in whose threads pin themselves to processors
// the test chose and take settings it knows: what it reads is the truth;
// how it tells the workers apart; and a run's account on a run made by hand.
#include "run/sampler.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "export/runs_tsv.h"
#include "model/placement.h"
#include "quiet_processor.h"
#include "results/run_account.h"
#include "support/lab_expect.h"
#include "text/fields.h"

extern char** environ;

namespace {

struct SamplerCase {
  std::string name;
  int runCpus;          // the quietest of the test's own
  bool samplerOutside;  // the lab may use the next quietest beside them
  std::string mode;     // the stand-in's: "", swapped, six
  std::string failure;  // a part of the expected failure, "" for none
};

void PrintTo(const SamplerCase& c, std::ostream* os) { *os << c.name; }

// Runs the stand-in with worker index i pinned to run[i % count], the
// sampler on a processor of lab beside them where there is one.
RunSample SampleStandIn(const SamplerCase& c, const std::vector<int>& run,
                        const std::vector<int>& lab, std::vector<int>& pinned,
                        double& used) {
  std::string list;
  pinned.clear();
  for (int index = 0; index < WORKER_COUNT; ++index) {
    pinned.push_back(run[index % run.size()]);
    list += (index ? "," : "") + std::to_string(pinned.back());
  }
  std::vector<std::string> words = {PINNED_THREADS, "0.4", list};
  if (!c.mode.empty()) words.push_back(c.mode);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  Sampler sampler;
  if (posix_spawn(&pid, PINNED_THREADS, nullptr, nullptr, argv.data(),
                  environ) != 0) {
    ADD_FAILURE() << "the stand-in could not be started";
    return RunSample();
  }
  sampler.Start(pid, run, lab);
  int status = 0;
  rusage usage = {};
  wait4(pid, &status, 0, &usage);
  used = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
         usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "stand-in status " << status;
  return sampler.Stop();
}

class LabSampler : public ::testing::TestWithParam<SamplerCase> {};

TEST_P(LabSampler, ReadsWhatTheThreadsDid) {
  const SamplerCase& c = GetParam();
  const int needed = c.runCpus + c.samplerOutside;
  if (static_cast<int>(AllowedProcessors().size()) < needed) {
    GTEST_SKIP() << "needs " << needed << " processors";
  }
  std::vector<int> pinned, run;
  double used = 0;
  RunSample sample;
  const auto measure = [&](const std::vector<int>& cpus) {
    run.assign(cpus.begin(), cpus.begin() + c.runCpus);
    sample = SampleStandIn(c, run, c.samplerOutside ? cpus : run, pinned, used);
  };
  // The times and shares are the run's only where it had its processors,
  // and the sampler its own, to itself; what threads it found and where
  // they ran are the same on a busy machine.
  std::string notAlone;
  if (c.failure.empty()) {
    notAlone = MeasureAlone(needed, measure);
  } else {
    measure(QuietestProcessors(needed));
  }
  ASSERT_TRUE(sample.taken);
  if (!c.failure.empty()) {
    EXPECT_NE(sample.failure.find(c.failure), std::string::npos)
        << sample.failure;
    return;
  }
  ASSERT_EQ(sample.failure, "");
  if (c.samplerOutside) {
    EXPECT_EQ(sample.period, kFinePeriod);
    EXPECT_GE(sample.samplerCpu, 0);
    for (const int cpu : run) EXPECT_NE(sample.samplerCpu, cpu);
  } else {
    EXPECT_EQ(sample.period, kCoarsePeriod);
    EXPECT_EQ(sample.samplerCpu, -1);
    EXPECT_NE(SamplingText(sample).find("sharing"), std::string::npos);
  }
  double total = 0;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const SampledLevel& level = sample.levels[rank];
    const int index = LevelOrder.workerOfRank[rank];
    SCOPED_TRACE(ShortLevelName(index));
    if (rank == 0) {
      EXPECT_EQ(level.policy, SCHED_IDLE);
      EXPECT_EQ(level.placed.kind, PolicyKind::kIdle);
    } else {
      EXPECT_EQ(level.policy, SCHED_OTHER);
      EXPECT_EQ(level.nice, 16 - 2 * rank);
      EXPECT_EQ(level.placed.weight, FairThread(16 - 2 * rank).weight);
    }
    total += level.run;
    // All of its time on the processor it pinned itself to.
    double there = 0, everywhere = 0;
    for (std::size_t cpu = 0; cpu < level.onCpu.size(); ++cpu) {
      everywhere += level.onCpu[cpu];
      if (static_cast<int>(cpu) == pinned[index]) there += level.onCpu[cpu];
    }
    EXPECT_NEAR(everywhere, level.run, 1e-6);
    if (rank > 0) {
      EXPECT_GT(level.run, 0.0);
      EXPECT_GE(there, 0.99 * everywhere);
    }
    EXPECT_GE(level.wait, 0.0);
    EXPECT_GE(level.involuntary, 0);
    for (const PlacementInterval& interval : sample.intervals) {
      if (interval.cpu[rank] >= 0) {
        EXPECT_EQ(interval.cpu[rank], pinned[index]);
      }
    }
  }
  ASSERT_FALSE(sample.intervals.empty());
  if (!notAlone.empty()) GTEST_SKIP() << notAlone;
  // A 0.4 s run at those periods, with room for a sampler held up.
  EXPECT_GE(sample.samples, static_cast<int>(0.1 / sample.period));
  // Every worker's time, as the kernel told the stand-in's parent, but what
  // each ran after its last sample.
  EXPECT_NEAR(total, used, 0.05 * used + 2 * sample.period * run.size());
  std::vector<PlacedThread> placed;
  for (const SampledLevel& level : sample.levels)
    placed.push_back(level.placed);
  const PlacementPrediction model = PredictPlacement(placed, sample.intervals);
  // Loosely: within each processor by weight.
  for (int rank = 1; rank < WORKER_COUNT; ++rank) {
    EXPECT_NEAR(model.share[rank], 100.0 * sample.levels[rank].run / total, 5)
        << ShortLevelName(LevelOrder.workerOfRank[rank]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabSampler,
    ::testing::Values(
        SamplerCase{"two_processors_sampler_beside", 2, true, "", ""},
        SamplerCase{"one_processor_sampler_beside", 1, true, "", ""},
        SamplerCase{"one_processor_sampler_shares", 1, false, "", ""},
        SamplerCase{"levels_out_of_order", 2, true, "swapped",
                    "could not be told apart: the thread made IDLE is not on "
                    "SCHED_IDLE"},
        SamplerCase{"a_worker_short", 2, true, "six",
                    "6 threads beside the main one, not 7"}),
    CaseName());

}  // namespace

namespace {

// Telling the workers apart from their last readings alone: by the order
// they were made in, checked against the settings they hold.
struct IdentifyCase {
  std::string name;
  pid_t pid;
  std::vector<pid_t> tids;               // the main thread among them
  std::vector<ThreadReading> readings;   // in the order of tids
  std::vector<int> expectedIndexOfRank;  // into tids; empty: refused
  std::string why;                       // a part of the refusal
};

void PrintTo(const IdentifyCase& c, std::ostream* os) { *os << c.name; }

ThreadReading Fair(int nice) {
  ThreadReading reading;
  reading.policy = SCHED_OTHER;
  reading.nice = nice;
  return reading;
}

ThreadReading Idle() {
  ThreadReading reading;
  reading.policy = SCHED_IDLE;
  return reading;
}

ThreadReading Rr(int priority) {
  ThreadReading reading;
  reading.policy = SCHED_RR;
  reading.rtPriority = priority;
  return reading;
}

// The workers' readings by worker index (the order they are made in) from
// their settings by rank.
std::vector<ThreadReading> ByIndex(const std::vector<ThreadReading>& byRank) {
  std::vector<ThreadReading> readings;
  for (int index = 0; index < WORKER_COUNT; ++index) {
    readings.push_back(byRank[LevelOrder.rankOfWorker[index]]);
  }
  return readings;
}

std::vector<ThreadReading> WithMain(ThreadReading main,
                                    std::vector<ThreadReading> workers) {
  workers.insert(workers.begin(), main);
  return workers;
}

// Worker index i at tids[1 + i]: rank r's thread is 1 + workerOfRank[r].
std::vector<int> InOrder() {
  std::vector<int> expected;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    expected.push_back(1 + LevelOrder.workerOfRank[rank]);
  }
  return expected;
}

const std::vector<ThreadReading> kRootLevels = {
    Idle(), Fair(4), Fair(2), Fair(0), Fair(-2), Fair(-4), Fair(-6)};

long PidMax() {
  std::ifstream in("/proc/sys/kernel/pid_max");
  long most = 32768;
  in >> most;
  return most;
}

// The ids as the kernel lists them, out of order, and the last ones made
// past the greatest id, round from the bottom again.
IdentifyCase RoundPastTheGreatest() {
  const pid_t most = static_cast<pid_t>(PidMax());
  const pid_t pid = most - 4;
  // Each listed thread's worker index, -1 for the main thread.
  const std::vector<std::pair<pid_t, int>> listed = {
      {302, 5},      {pid, -1}, {most - 3, 0}, {300, 3},
      {most - 2, 1}, {303, 6},  {most - 1, 2}, {301, 4}};
  const std::vector<ThreadReading> byIndex = ByIndex(kRootLevels);
  IdentifyCase c{"ids_round_past_the_greatest", pid, {}, {}, {}, ""};
  c.expectedIndexOfRank.assign(WORKER_COUNT, -1);
  for (std::size_t at = 0; at < listed.size(); ++at) {
    c.tids.push_back(listed[at].first);
    const int index = listed[at].second;
    c.readings.push_back(index < 0 ? Fair(0) : byIndex[index]);
    if (index >= 0) {
      c.expectedIndexOfRank[LevelOrder.rankOfWorker[index]] =
          static_cast<int>(at);
    }
  }
  return c;
}

std::vector<IdentifyCase> IdentifyCases() {
  std::vector<ThreadReading> swapped = ByIndex(kRootLevels);
  std::swap(swapped[LevelOrder.workerOfRank[2]],
            swapped[LevelOrder.workerOfRank[5]]);
  // Under chrt --rr 1 on one processor: ABOVE_NORMAL (worker 0) at 5 ran,
  // the rest never took their levels and hold the main thread's 1.
  std::vector<ThreadReading> starved(WORKER_COUNT, Rr(1));
  starved[0] = Rr(5);
  std::vector<ThreadReading> realtimeOut =
      ByIndex({Rr(1), Rr(2), Rr(3), Rr(4), Rr(5), Rr(6), Rr(7)});
  std::swap(realtimeOut[LevelOrder.workerOfRank[6]],
            realtimeOut[LevelOrder.workerOfRank[4]]);
  return {
      {"fair_levels_in_order",
       100,
       {100, 101, 102, 103, 104, 105, 106, 107},
       WithMain(Fair(0), ByIndex(kRootLevels)),
       InOrder(),
       ""},
      RoundPastTheGreatest(),
      {"a_lower_level_above_a_higher",
       100,
       {100, 101, 102, 103, 104, 105, 106, 107},
       WithMain(Fair(0), swapped),
       {},
       "holds a lower setting than the level below it"},
      {"idle_not_on_sched_idle",
       100,
       {100, 101, 102, 103, 104, 105, 106, 107},
       WithMain(Fair(0), ByIndex({Fair(6), Fair(4), Fair(2), Fair(0), Fair(-2),
                                  Fair(-4), Fair(-6)})),
       {},
       "the thread made IDLE is not on SCHED_IDLE"},
      // Where the room is short of a step per level, neighbours share one
      // (an ordinary account at nice 17; rr under an RLIMIT_RTPRIO of 4):
      // equal is not lower, and they are told by their order.
      {"clamped_nice_two_levels_alike",
       100,
       {100, 101, 102, 103, 104, 105, 106, 107},
       WithMain(Fair(17), ByIndex({Idle(), Fair(19), Fair(18), Fair(18),
                                   Fair(17), Fair(17), Fair(17)})),
       InOrder(),
       ""},
      {"clamped_realtime_priorities_alike",
       100,
       {100, 101, 102, 103, 104, 105, 106, 107},
       WithMain(Rr(1),
                ByIndex({Rr(2), Rr(2), Rr(3), Rr(3), Rr(4), Rr(4), Rr(4)})),
       InOrder(),
       ""},
      {"realtime_starved_keep_the_main_priority",
       100,
       {100, 101, 102, 103, 104, 105, 106, 107},
       WithMain(Rr(1), starved),
       InOrder(),
       ""},
      {"realtime_out_of_order",
       100,
       {100, 101, 102, 103, 104, 105, 106, 107},
       WithMain(Rr(1), realtimeOut),
       {},
       "holds a lower setting than the level below it"},
      {"a_runtime_thread_made_before_the_workers",
       100,
       {100, 101, 102, 103, 104, 105, 106, 107, 108},
       WithMain(Fair(0),
                [] {
                  std::vector<ThreadReading> more = ByIndex(kRootLevels);
                  more.insert(more.begin(), Fair(0));
                  return more;
                }()),
       [] {
         std::vector<int> shifted = InOrder();
         for (int& at : shifted) ++at;
         return shifted;
       }(),
       ""},
      // Taken for the runtime's, the first worker is missed, and the
      // settings of the rest no longer agree.
      {"an_eighth_thread_made_after_the_workers",
       100,
       {100, 101, 102, 103, 104, 105, 106, 107, 108},
       WithMain(Fair(0),
                [] {
                  std::vector<ThreadReading> more = ByIndex(kRootLevels);
                  more.push_back(Fair(0));
                  return more;
                }()),
       {},
       "the thread made "},
      {"two_threads_more",
       100,
       {100, 101, 102, 103, 104, 105, 106, 107, 108, 109},
       WithMain(Fair(0),
                [] {
                  std::vector<ThreadReading> more = ByIndex(kRootLevels);
                  more.insert(more.begin(), Fair(0));
                  more.push_back(Fair(0));
                  return more;
                }()),
       {},
       "9 threads beside the main one, not 7"},
  };
}

class Identify : public ::testing::TestWithParam<IdentifyCase> {};

TEST_P(Identify, ByTheOrderMadeCheckedAgainstTheSettings) {
  const IdentifyCase& c = GetParam();
  std::array<int, WORKER_COUNT> indexOfRank{};
  std::string why;
  const bool told =
      IdentifyWorkers(c.pid, c.tids, c.readings, indexOfRank, why);
  if (c.why.empty()) {
    ASSERT_TRUE(told) << why;
    const std::vector<int>& expected = c.expectedIndexOfRank;
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(WORKER_COUNT));
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      EXPECT_EQ(indexOfRank[rank], expected[rank]) << "rank " << rank;
    }
  } else {
    EXPECT_FALSE(told);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Identify, ::testing::ValuesIn(IdentifyCases()),
                         CaseName());

}  // namespace

namespace {

// A run made up by hand on two processors: LOWEST and NORMAL on cpu 0,
// which does 50000 entries a second, the others on cpu 1 at 60000; HIGHEST
// spent a quarter of its time on cpu 0. Every tally is its time at speed.
struct MadeRun {
  RunSample sample;
  Report report;
};

MadeRun TwoProcessorRun() {
  MadeRun made;
  RunSample& sample = made.sample;
  sample.taken = true;
  sample.period = kFinePeriod;
  sample.samplerCpu = 2;
  const std::vector<PlacedThread> placed = {
      IdleThread(),   FairThread(4),  FairThread(2), FairThread(0),
      FairThread(-2), FairThread(-4), FairThread(-6)};
  const std::vector<int> cpu = {1, 0, 1, 0, 1, 1, 1};
  const std::vector<double> run = {0.002, 0.2, 0.1, 0.4, 0.25, 0.4, 0.6};
  PlacementInterval interval;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    SampledLevel& level = sample.levels[rank];
    level.placed = placed[rank];
    level.run = run[rank];
    level.onCpu.assign(2, 0.0);
    level.onCpu[cpu[rank]] = run[rank];
    interval.cpu.push_back(cpu[rank]);
    interval.seconds.push_back(run[rank]);
  }
  sample.levels[5].onCpu = {0.1, 0.3};  // HIGHEST moved
  sample.intervals = {interval};
  sample.intervalSeconds = {1.0};
  const double speed[2] = {50000, 60000};
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const SampledLevel& level = sample.levels[rank];
    made.report.tallies[LevelOrder.workerOfRank[rank]] =
        std::llround(level.onCpu[0] * speed[0] + level.onCpu[1] * speed[1]);
  }
  return made;
}

TEST(RunAccount, SpeedsFromTheWorkersThatStayedAndTalliesAtThem) {
  const MadeRun made = TwoProcessorRun();
  const RunAccount account = AccountRun(made.sample, &made.report, 2);
  ASSERT_TRUE(account.sampled);
  ASSERT_TRUE(account.hasTallies);
  ASSERT_EQ(account.speed.size(), 2u);
  EXPECT_NEAR(account.speed[0], 50000, 1);
  EXPECT_NEAR(account.speed[1], 60000, 1);
  // Every tally is its time at speed: nothing left once speeds count, a
  // lot before.
  EXPECT_LT(account.tallyOff, 0.01);
  EXPECT_GT(account.tallyCpuOff, 1.0);
  // By hand: cpu 0's 0.6 s dealt out by 423 against 1024; the run's 1.952 s.
  const double total = 1.952;
  EXPECT_NEAR(account.cpuShare[1], 100 * 0.2 / total, 1e-9);
  EXPECT_NEAR(account.modelShare[1], 100 * 0.6 * 423 / 1447 / total, 1e-9);
  EXPECT_NEAR(account.modelShare[3], 100 * 0.6 * 1024 / 1447 / total, 1e-9);
  // The greatest of the fair levels' distances, NORMAL's here.
  double most = 0;
  for (int rank = 1; rank < WORKER_COUNT; ++rank) {
    most = std::max(
        most, std::fabs(account.modelShare[rank] - account.cpuShare[rank]));
  }
  EXPECT_NEAR(account.modelOff, most, 1e-9);
  EXPECT_GT(account.modelOff, 1.0);
  // 8651 on cpu 1 against the evenest split's 5111.
  EXPECT_EQ(account.atIdeal, 0);
  EXPECT_NEAR(account.overIdeal, 100.0 * (8651.0 / 5111 - 1), 1e-6);
  EXPECT_EQ(account.placement,
            "0:LOWEST+NORMAL "
            "1:IDLE+BELOW_NORMAL+ABOVE_NORMAL+HIGHEST+TIME_CRITICAL 100.0%");
  ASSERT_EQ(account.commonest.size(), 2u);
  EXPECT_EQ(account.commonest[0], (std::vector<int>{1, 3}));
}

// The columns as runs.tsv has them: one per header field, and "-" where a
// run was not sampled or its report refused.
TEST(RunAccount, ColumnsMatchTheHeader) {
  auto fields = [](std::string text) {
    text.pop_back();  // the line's end
    return SplitFields(text, '\t');
  };
  const std::vector<std::string> header = fields(RunsHeader());
  auto sampled = [&](const RunSample& sample, const Report* report) {
    TableRow row(RunsTsvColumns().table);
    SetSampleFields(row, sample, report, 2);
    return fields(row.Text());
  };
  const MadeRun made = TwoProcessorRun();
  RunSample failed = made.sample;
  failed.failure = "the workers could not be told apart: \x1b[31m\t";
  const std::vector<std::vector<std::string>> rows = {
      sampled(made.sample, &made.report), sampled(made.sample, nullptr),
      sampled(failed, &made.report), sampled(RunSample(), nullptr)};
  for (const auto& row : rows) ASSERT_EQ(row.size(), header.size());
  auto at = [&](const std::vector<std::string>& row, const std::string& name) {
    const auto column = std::find(header.begin(), header.end(), name);
    EXPECT_NE(column, header.end()) << name;
    return column == header.end() ? "no column " + name
                                  : row[column - header.begin()];
  };
  EXPECT_EQ(at(rows[0], "LOWEST_cpus"), "0:0.200");
  EXPECT_EQ(at(rows[0], "HIGHEST_cpus"), "0:0.100,1:0.300");
  EXPECT_EQ(at(rows[0], "cpu_speeds"), "0:50000,1:60000");
  EXPECT_EQ(at(rows[0], "sampling"), "every 3 ms on cpu 2");
  EXPECT_EQ(at(rows[0], "tally_off"), "0.00");
  EXPECT_EQ(at(rows[0], "sample_fault"), "-");
  EXPECT_EQ(at(rows[1], "tally_off"), "-");
  EXPECT_NE(at(rows[1], "model_off"), "-");
  EXPECT_EQ(at(rows[2], "LOWEST_cpu_share"), "-");
  EXPECT_EQ(at(rows[2], "model_off"), "-");
  // Told as text, never as the terminal's escape.
  EXPECT_EQ(at(rows[2], "sample_fault").find('\x1b'), std::string::npos);
  EXPECT_NE(at(rows[2], "sample_fault").find("told apart"), std::string::npos);
  EXPECT_EQ(at(rows[3], "sampling"), "not sampled");

  // The lists' figures beside them, a column each, as the lists say.
  const std::vector<std::pair<std::string, std::string>> listed = {
      {"LOWEST_cpu_count", "1"},
      {"LOWEST_main_cpu", "0"},
      {"LOWEST_main_cpu_share", "100.00"},
      {"HIGHEST_cpu_count", "2"},
      {"HIGHEST_main_cpu", "1"},
      {"HIGHEST_main_cpu_share", "75.00"},
      {"LOWEST_placed_cpu", "0"},
      {"NORMAL_placed_cpu", "0"},
      {"IDLE_placed_cpu", "1"},
      {"TIME_CRITICAL_placed_cpu", "1"},
      {"commonest_share", "100.0"},
      {"placements", "1"},
      {"speed_cpus", "2"},
      {"speed_least", "50000"},
      {"speed_greatest", "60000"},
      {"speed_spread", "20.00"}};
  for (const auto& [name, value] : listed) {
    EXPECT_EQ(at(rows[0], name), value) << name;
  }
  // And as the lists' own text says, by the check every lab test makes.
  for (const std::size_t which : {0u, 1u, 2u, 3u}) {
    Row row;
    for (std::size_t column = 0; column < header.size(); ++column) {
      row[header[column]] = rows[which][column];
    }
    SCOPED_TRACE(which);
    ExpectListsMatchTheirColumns(row);
  }
  // Not sampled: no figure but the counts of none.
  for (const char* name :
       {"LOWEST_main_cpu", "LOWEST_main_cpu_share", "IDLE_placed_cpu",
        "commonest_share", "speed_least", "speed_spread"}) {
    EXPECT_EQ(at(rows[2], name), "-") << name;
    EXPECT_EQ(at(rows[3], name), "-") << name;
  }
}

}  // namespace
