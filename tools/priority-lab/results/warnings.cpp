// SPDX-License-Identifier: MIT
#include "results/warnings.h"

#include <algorithm>

#include "results/words.h"
#include "setup/setups.h"
#include "stats/stats.h"
#include "text/fields.h"

namespace {

constexpr char kPinToIdle[] =
    "pin the lab to idle processors (taskset -c LIST priority-lab ...), or "
    "run it when the machine is quieter";

std::string Cpus(const std::vector<int>& cpus) {
  return (cpus.size() == 1 ? "cpu " : "cpus ") + CpuListText(cpus);
}

// "median of 5 runs, greatest 9.0 %"
std::string OfRuns(const ShareSummary& share) {
  return "median of " + std::to_string(share.runs) +
         (share.runs == 1 ? " run" : " runs") + ", greatest " +
         Format("%.1f", share.greatest) + " %";
}

// The set-up's processors whose own median passed most, each with it: "cpu
// 2 48.0 %"; "" where none did, or none's own is known.
std::string Processors(const std::vector<ProcessorSummary>& byCpu,
                       ShareSummary ProcessorSummary::*share, double most) {
  std::string named;
  for (const ProcessorSummary& one : byCpu) {
    const ShareSummary& its = one.*share;
    if (its.runs == 0 || its.median <= most) continue;
    named += (named.empty() ? "" : ", ") + std::string("cpu ") +
             std::to_string(one.cpu) + " " + Format("%.1f", its.median) + " %";
  }
  return named;
}

void ConditionWarnings(const WarnedSetup& setup, std::vector<Warning>& out) {
  const ConditionsSummary& conditions = setup.conditions;
  const std::string where =
      "/proc/stat on " + Cpus(setup.cpus) + " during its runs";
  if (conditions.steal.runs > 0 && conditions.steal.median > kMostStealShare) {
    const std::string named =
        Processors(conditions.byCpu, &ProcessorSummary::steal, kMostStealShare);
    out.push_back(
        {"steal",
         "the hypervisor took " + Format("%.1f", conditions.steal.median) +
             " % of " + setup.name + "'s processors (" +
             OfRuns(conditions.steal) + (named.empty() ? "" : "; " + named) +
             "), more than " + Format("%.0f", kMostStealShare) + " %",
         where,
         "pin the lab to processors the host leaves alone, or run it when "
         "the host is quieter"});
  }
  if (conditions.others.runs > 0 &&
      conditions.others.median > kMostOthersShare) {
    const std::string named = Processors(
        conditions.byCpu, &ProcessorSummary::others, kMostOthersShare);
    out.push_back(
        {"others",
         "other tasks ran " + Format("%.1f", conditions.others.median) +
             " % of " + setup.name + "'s processors (" +
             OfRuns(conditions.others) + (named.empty() ? "" : "; " + named) +
             "), more than " + Format("%.0f", kMostOthersShare) + " %",
         where, kPinToIdle});
  }
}

void SpeedWarning(const WarnedSetup& setup, std::vector<Warning>& out) {
  std::size_t slowest = 0, fastest = 0;
  double slow = 0, fast = 0;
  for (const auto& [cpu, speed] : setup.speeds) {
    if (speed.runs == 0 || speed.median <= 0) continue;
    if (slow == 0 || speed.median < slow) {
      slowest = cpu;
      slow = speed.median;
    }
    if (speed.median > fast) {
      fastest = cpu;
      fast = speed.median;
    }
  }
  if (slow == 0 || slowest == fastest) return;
  const double apart = 100.0 * (fast / slow - 1.0);
  if (apart <= kMostSpeedSpread) return;
  out.push_back(
      {"speeds",
       "cpu " + std::to_string(slowest) + " made " + Format("%.0f", slow) +
           " and cpu " + std::to_string(fastest) + " " + Format("%.0f", fast) +
           " entries per second of processor time, " + Format("%.1f", apart) +
           " % apart, more than " + Format("%.0f", kMostSpeedSpread) + " %",
       "the tallies of " + setup.name +
           " over its workers' processor time on each processor (cpu_speeds "
           "in runs.tsv, median of its runs)",
       "its levels' tallies weigh processor time unevenly: pin the lab to "
       "processors of one speed, or read the set-ups of one processor"});
}

void LoadWarning(const LoadReading& load, int online, const char* when,
                 std::vector<Warning>& out) {
  if (!load.read || online <= 0) return;
  const double per = load.one / online;
  if (per <= kMostLoadPerProcessor) return;
  out.push_back({"load",
                 "the load average was " + Format("%.2f", load.one) + " on " +
                     std::to_string(online) + " processors online (" +
                     Format("%.2f", per) + " per processor), more than " +
                     Format("%.0f", kMostLoadPerProcessor) + " per processor",
                 std::string("/proc/loadavg (one minute) at the lab's ") + when,
                 kPinToIdle});
}

}  // namespace

int LeastRunsForMedianInterval() {
  std::vector<double> values;
  for (int runs = 1; runs <= 64; ++runs) {
    values.push_back(runs);
    if (MedianInterval(values).reached) return runs;
  }
  return 64;
}

std::uint64_t EstimatedKeptBytes(int runs, int setups, Keep keep) {
  return static_cast<std::uint64_t>(std::max(0, runs)) *
         static_cast<std::uint64_t>(std::max(0, setups)) *
         static_cast<std::uint64_t>(BytesKeptPerRun(keep));
}

std::vector<Warning> WarningsBefore(const WarningInput& input) {
  std::vector<Warning> out;
  const int least = LeastRunsForMedianInterval();
  if (input.runs < least) {
    out.push_back(
        {"runs",
         std::to_string(input.runs) + (input.runs == 1 ? " run" : " runs") +
             " per set-up: no interval of the median reaches 95 % below " +
             std::to_string(least),
         "the command line (-n)", "-n " + std::to_string(least) + " or more"});
  }
  LoadWarning(input.loadStart, input.online, "start", out);
  // Past the stated size, or past what its disk has free.
  const bool pastFree =
      input.freeBytes >= 0 &&
      input.keptBytes > static_cast<std::uint64_t>(input.freeBytes);
  if (input.keptBytes > kMostKeptBytes || pastFree) {
    // "204.0 GB", "96 MB".
    const auto gb = [](double bytes) {
      return bytes >= 1e9 ? Format("%.1f", bytes / 1e9) + " GB"
                          : Format("%.0f", bytes / 1e6) + " MB";
    };
    out.push_back(
        {"disk",
         "the reports would take about " +
             gb(static_cast<double>(input.keptBytes)) + ", more than " +
             (pastFree ? "the " + gb(static_cast<double>(input.freeBytes)) +
                             " free on the folder's disk"
                       : gb(static_cast<double>(kMostKeptBytes))),
         "an estimate before starting: runs x set-ups x " +
             Format("%.1f", static_cast<double>(input.keptPerRun) / 1e6) +
             " MB a report at most",
         "keep less (--keep gz or tally), take fewer runs (-n) or set-ups, "
         "or a folder (-o) on a disk with room for them"});
  }
  return out;
}

std::vector<Warning> WarningsAtEnd(const WarningInput& input) {
  std::vector<Warning> out = WarningsBefore(input);
  for (const WarnedSetup& setup : input.setups) {
    ConditionWarnings(setup, out);
    SpeedWarning(setup, out);
  }
  std::vector<Warning> end;
  LoadWarning(input.loadEnd, input.online, "end", end);
  const auto isLoad = [](const Warning& one) { return one.id == "load"; };
  const auto start = std::find_if(out.begin(), out.end(), isLoad);
  if (!end.empty() && start != out.end()) {
    // One warning of the load at both ends, not the same twice.
    start->figure = "the load average was " +
                    Format("%.2f", input.loadStart.one) + " at the start and " +
                    Format("%.2f", input.loadEnd.one) + " at the end on " +
                    std::to_string(input.online) + " processors online (" +
                    Format("%.2f", input.loadStart.one / input.online) +
                    " and " + Format("%.2f", input.loadEnd.one / input.online) +
                    " per processor), more than " +
                    Format("%.0f", kMostLoadPerProcessor) + " per processor";
    start->where = "/proc/loadavg (one minute) at the lab's start and end";
  } else if (!end.empty()) {
    out.push_back(end.front());
  }
  // The load is the machine's; the set-ups' own processors were measured.
  const bool disturbed =
      std::any_of(out.begin(), out.end(), [](const Warning& one) {
        return one.id == "steal" || one.id == "others";
      });
  for (Warning& one : out) {
    if (isLoad(one) && !disturbed) {
      one.action =
          "no other task took more than " + Format("%.0f", kMostOthersShare) +
          " % of the set-ups' own processors, so the runs were spared it";
    }
  }
  return out;
}

std::string WarningText(const Warning& warning) {
  return "warning (" + warning.id + "): " + warning.figure + "; from " +
         warning.where + "; " + warning.action + ".";
}

std::vector<std::string> WarningLines(const std::vector<Warning>& warnings,
                                      std::size_t width) {
  std::vector<std::string> lines;
  for (const Warning& warning : warnings) {
    std::string line;
    for (const std::string& word : SplitFields(WarningText(warning), ' ')) {
      if (word.empty()) continue;
      if (line.empty()) {
        line = word;
      } else if (line.size() + 1 + word.size() > width) {
        lines.push_back(line);
        line = "  " + word;
      } else {
        line += " " + word;
      }
    }
    lines.push_back(line);
  }
  return lines;
}
