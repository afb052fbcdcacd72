// SPDX-License-Identifier: MIT
// What else had a run's processors while it ran: /proc/stat's counters of
// each of them, read as the run began and as it ended, against the run's
// own processor time. Plain arithmetic on the two texts, so that any text
// can be given to it.
#ifndef PRIORITY_LAB_RESULTS_CONDITIONS_H
#define PRIORITY_LAB_RESULTS_CONDITIONS_H

#include <time.h>

#include <array>
#include <string>
#include <vector>

// The counters of a cpuN line, in its order (proc(5)); guest time is
// already within user and nice, and is not counted again.
enum ProcessorCounter {
  kUserTicks,
  kNiceTicks,
  kSystemTicks,
  kIdleTicks,
  kIowaitTicks,
  kIrqTicks,
  kSoftirqTicks,
  kStealTicks,
  kCounterCount
};

struct ProcessorTicks {
  int cpu = -1;
  std::array<unsigned long long, kCounterCount> ticks{};
};

// Every cpuN line of the text with its eight counters as whole numbers; a
// line that is not one (fewer counters, a field that is no number, a
// number past 64 bits, a processor named twice) is left out, so that the
// processor counts as missing.
std::vector<ProcessorTicks> ParseProcessorTicks(const std::string& text);

// What one run's conditions are worked out from.
struct ConditionsInput {
  std::string start, end;  // /proc/stat as the run began and ended
  std::vector<int> cpus;   // the set-up's processors
  double wallSeconds = 0;  // the run's, fork to reaping
  double ownSeconds = 0;   // its user and system time (rusage)
  // Its workers' processor time on each processor, by processor number;
  // empty where the sampler could not tell it. The rest of ownSeconds (its
  // main thread's) counts evenly on each of cpus.
  std::vector<double> ownByCpu;
  // The processor time of the lab's own busy programs beside the run
  // (--beside), which spin on cpus: no other tasks, nor the run's own.
  double besideSeconds = 0;
  long ticksPerSecond = 100;  // USER_HZ, in which /proc/stat counts
};

// The least ticks of /proc/stat (USER_HZ, 100 a second) that the readings
// must span on each processor, on average, for the shares to be told: a
// counter read at any moment is up to one tick behind, so that a span of 25
// is off by 4 points at most, and a shorter run (a set-up of many
// processors finishes in a tenth of a second) is not measured.
inline constexpr int kLeastTicksPerProcessor = 25;

// One processor's part, in per cent of its time: others -1 where the run's
// own time on it is not known.
struct ProcessorConditions {
  int cpu = -1;
  double steal = 0, others = -1;
};

// In per cent, -1 where not known: the hypervisor's share of the
// processors' time (steal of all their ticks), the other tasks' (their busy
// ticks less the run's own processor time, of wall x P, clamped to 0..100:
// tick accounting can give a processor a little less busy time than the
// run's own rusage) and the run's own ((user + sys) of wall x P).
struct RunConditions {
  std::string fault;  // why steal and others are not known, "" where they are
  double steal = -1, others = -1, own = -1;
  bool othersClamped = false;  // others was outside 0..100 before clamping
  std::vector<ProcessorConditions> byCpu;  // in the set-up's order
};

RunConditions ConditionsOf(const ConditionsInput& input);

// A share over the runs that measured it: their count, median (the mean of
// the middle two of an even count), greatest and least; -1 where none did.
struct ShareSummary {
  int runs = 0;
  double median = -1, greatest = -1, least = -1;
};

struct ProcessorSummary {
  int cpu = -1;
  ShareSummary steal, others;
};

// A set-up's runs' conditions together, each processor's in the order the
// runs name them.
struct ConditionsSummary {
  ShareSummary steal, others, own;
  std::vector<ProcessorSummary> byCpu;
};

ShareSummary SummarizeShare(std::vector<double> values);
ConditionsSummary SummarizeConditions(const std::vector<RunConditions>& runs);

// A moment as ISO 8601 in UTC to the millisecond, "2026-12-21T07:52:02.123Z"
// ("" where it cannot be told).
std::string UtcMillisecondsText(const timespec& when);

#endif
