// SPDX-License-Identifier: MIT
#include "results/conditions.h"

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// A whole number of 64 bits at most, of digits alone.
bool Counter(const std::string& field, unsigned long long& value) {
  if (field.empty() || field.size() > 20) return false;
  for (const char c : field) {
    if (c < '0' || c > '9') return false;
  }
  errno = 0;
  value = std::strtoull(field.c_str(), nullptr, 10);
  return errno == 0;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t from = line.find_first_not_of(" \t", at);
    if (from == std::string::npos) break;
    const std::size_t to =
        std::min(line.find_first_of(" \t", from), line.size());
    words.push_back(line.substr(from, to - from));
    at = to;
  }
  return words;
}

// "cpuN" as N, else -1 (the machine's "cpu" line among them).
int CpuNumber(const std::string& word) {
  if (word.size() < 4 || word.size() > 10 || word.compare(0, 3, "cpu") != 0) {
    return -1;
  }
  int number = 0;
  for (std::size_t at = 3; at < word.size(); ++at) {
    if (word[at] < '0' || word[at] > '9') return -1;
    number = number * 10 + (word[at] - '0');
  }
  return number;
}

const ProcessorTicks* Find(const std::vector<ProcessorTicks>& all, int cpu) {
  for (const ProcessorTicks& one : all) {
    if (one.cpu == cpu) return &one;
  }
  return nullptr;
}

unsigned long long Busy(
    const std::array<unsigned long long, kCounterCount>& t) {
  return t[kUserTicks] + t[kNiceTicks] + t[kSystemTicks] + t[kIrqTicks] +
         t[kSoftirqTicks];
}

unsigned long long Total(
    const std::array<unsigned long long, kCounterCount>& t) {
  unsigned long long total = 0;
  for (const unsigned long long one : t) total += one;
  return total;
}

// The run's own time on cpu: its workers' there, and its share of what
// was placed on none.
double OwnOn(const ConditionsInput& input, int cpu, double unplaced) {
  const std::size_t at = static_cast<std::size_t>(cpu);
  return (at < input.ownByCpu.size() ? input.ownByCpu[at] : 0.0) + unplaced;
}

double Clamped(double share, bool& clamped) {
  const double within = std::min(100.0, std::max(0.0, share));
  clamped = clamped || within != share;
  return within;
}

}  // namespace

std::vector<ProcessorTicks> ParseProcessorTicks(const std::string& text) {
  std::vector<ProcessorTicks> all;
  std::vector<int> twice;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> words = Words(text.substr(from, end - from));
    from = end + 1;
    if (words.empty()) continue;
    ProcessorTicks one;
    one.cpu = CpuNumber(words[0]);
    if (one.cpu < 0 || words.size() < 1 + kCounterCount) continue;
    bool whole = true;
    for (int counter = 0; counter < kCounterCount && whole; ++counter) {
      whole = Counter(words[1 + counter], one.ticks[counter]);
    }
    if (!whole) continue;
    if (Find(all, one.cpu) != nullptr) {
      twice.push_back(one.cpu);
      continue;
    }
    all.push_back(one);
  }
  // A processor named twice is told by neither line.
  all.erase(std::remove_if(all.begin(), all.end(),
                           [&](const ProcessorTicks& one) {
                             return std::find(twice.begin(), twice.end(),
                                              one.cpu) != twice.end();
                           }),
            all.end());
  return all;
}

RunConditions ConditionsOf(const ConditionsInput& input) {
  RunConditions conditions;
  const double processors = static_cast<double>(input.cpus.size());
  if (input.cpus.empty() || input.wallSeconds <= 0 ||
      input.ticksPerSecond <= 0) {
    conditions.fault = "the run took no time on no processor";
    return conditions;
  }
  const double capacity = input.wallSeconds * processors;
  conditions.own = std::min(100.0, 100.0 * input.ownSeconds / capacity);
  if (input.start.empty() || input.end.empty()) {
    conditions.fault = "/proc/stat could not be read";
    return conditions;
  }
  // What it tells of the processors is nothing where one is not known.
  const auto fail = [&](const std::string& why) {
    conditions.fault = why;
    conditions.byCpu.clear();
    return conditions;
  };
  // The run's time the sampler placed on no processor (its main thread's,
  // and what came before its first sample), spread evenly over them.
  double placed = 0;
  for (const int cpu : input.cpus) placed += OwnOn(input, cpu, 0);
  const double unplaced =
      (std::max(0.0, input.ownSeconds - placed) + input.besideSeconds) /
      processors;
  const std::vector<ProcessorTicks> start = ParseProcessorTicks(input.start);
  const std::vector<ProcessorTicks> end = ParseProcessorTicks(input.end);
  const double hz = static_cast<double>(input.ticksPerSecond);
  unsigned long long steal = 0, busy = 0, total = 0;
  std::vector<unsigned long long> cpuTotals;
  for (const int cpu : input.cpus) {
    const ProcessorTicks* before = Find(start, cpu);
    const ProcessorTicks* after = Find(end, cpu);
    const std::string name = "cpu " + std::to_string(cpu);
    if (before == nullptr || after == nullptr) {
      return fail(name + " is not in /proc/stat " +
                  (before == nullptr ? "at the start" : "at the end"));
    }
    std::array<unsigned long long, kCounterCount> ran{};
    for (int counter = 0; counter < kCounterCount; ++counter) {
      // A counter that went back (a processor taken offline and back, or
      // past 64 bits) tells nothing of the time between.
      if (after->ticks[counter] < before->ticks[counter]) {
        return fail(name + "'s counters went back");
      }
      ran[counter] = after->ticks[counter] - before->ticks[counter];
    }
    const unsigned long long cpuTotal = Total(ran);
    ProcessorConditions one;
    one.cpu = cpu;
    one.steal = cpuTotal == 0 ? 0
                              : 100.0 * static_cast<double>(ran[kStealTicks]) /
                                    static_cast<double>(cpuTotal);
    if (!input.ownByCpu.empty()) {
      bool clamped = false;
      one.others = Clamped(100.0 *
                               (static_cast<double>(Busy(ran)) / hz -
                                OwnOn(input, cpu, unplaced)) /
                               input.wallSeconds,
                           clamped);
    }
    conditions.byCpu.push_back(one);
    steal += ran[kStealTicks];
    busy += Busy(ran);
    total += cpuTotal;
    cpuTotals.push_back(cpuTotal);
  }
  if (total < static_cast<unsigned long long>(kLeastTicksPerProcessor) *
                  input.cpus.size()) {
    return fail("the run spanned " + std::to_string(total / input.cpus.size()) +
                " ticks of /proc/stat a processor, fewer than " +
                std::to_string(kLeastTicksPerProcessor));
  }
  // Long enough, and yet one processor's counters stood still: it was not
  // counting (offline, or its readings came from elsewhere).
  for (std::size_t at = 0; at < input.cpus.size(); ++at) {
    if (cpuTotals[at] == 0) {
      return fail("no tick passed on cpu " + std::to_string(input.cpus[at]) +
                  " between the readings");
    }
  }
  conditions.steal =
      100.0 * static_cast<double>(steal) / static_cast<double>(total);
  conditions.others = Clamped(100.0 *
                                  (static_cast<double>(busy) / hz -
                                   input.ownSeconds - input.besideSeconds) /
                                  capacity,
                              conditions.othersClamped);
  return conditions;
}

ShareSummary SummarizeShare(std::vector<double> values) {
  ShareSummary summary;
  values.erase(std::remove_if(values.begin(), values.end(),
                              [](double value) { return value < 0; }),
               values.end());
  if (values.empty()) return summary;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  summary.runs = static_cast<int>(n);
  summary.median =
      n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  summary.least = values.front();
  summary.greatest = values.back();
  return summary;
}

ConditionsSummary SummarizeConditions(const std::vector<RunConditions>& runs) {
  ConditionsSummary summary;
  std::vector<double> steal, others, own;
  std::vector<int> cpus;
  for (const RunConditions& run : runs) {
    steal.push_back(run.steal);
    others.push_back(run.others);
    own.push_back(run.own);
    for (const ProcessorConditions& one : run.byCpu) {
      if (std::find(cpus.begin(), cpus.end(), one.cpu) == cpus.end()) {
        cpus.push_back(one.cpu);
      }
    }
  }
  summary.steal = SummarizeShare(steal);
  summary.others = SummarizeShare(others);
  summary.own = SummarizeShare(own);
  for (const int cpu : cpus) {
    std::vector<double> cpuSteal, cpuOthers;
    for (const RunConditions& run : runs) {
      for (const ProcessorConditions& one : run.byCpu) {
        if (one.cpu != cpu) continue;
        cpuSteal.push_back(one.steal);
        cpuOthers.push_back(one.others);
      }
    }
    ProcessorSummary one;
    one.cpu = cpu;
    one.steal = SummarizeShare(cpuSteal);
    one.others = SummarizeShare(cpuOthers);
    summary.byCpu.push_back(one);
  }
  return summary;
}

std::string UtcMillisecondsText(const timespec& when) {
  tm utc;
  char text[40];
  if (gmtime_r(&when.tv_sec, &utc) == nullptr ||
      strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc) == 0) {
    return "";
  }
  char millis[24];
  const long part = std::max(0L, std::min(999L, when.tv_nsec / 1000000L));
  std::snprintf(millis, sizeof millis, ".%03ldZ", part);
  return std::string(text) + millis;
}
