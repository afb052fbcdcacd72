// SPDX-License-Identifier: MIT
// Where each level lands for each kind of process, as the kernel must hold
// it after the layer applied it: one table for the tests that read it back,
// through the probe and through priority-levels.
#ifndef PRIORITY_TRACE_TESTS_SCALES_H
#define PRIORITY_TRACE_TESTS_SCALES_H

#include <sched.h>

#include <ostream>
#include <string>
#include <vector>

#include "privilege.h"

struct Setting {
  int policy;
  int value;  // nice, or the real-time priority
};

struct ScaleCase {
  const char* name;
  std::vector<std::string> prefix;  // runs before the probe
  bool ordinaryAccount;             // the probe, after the prefix, as nobody
  std::vector<Setting> levels;      // IDLE first
  std::vector<std::string> asRoot = {};  // runs as root before all else
};

inline void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

inline std::vector<std::string> Command(
    const std::vector<std::string>& prefix, bool ordinaryAccount,
    const char* program, const std::vector<std::string>& asRoot = {}) {
  std::vector<std::string> command = prefix;
  command.push_back(program);
  if (ordinaryAccount) command = AsOrdinaryAccount(command);
  command.insert(command.begin(), asRoot.begin(), asRoot.end());
  return command;
}

inline const int kFair = SCHED_OTHER;
inline const int kIdle = SCHED_IDLE;
inline const int kBatch = SCHED_BATCH;

// clang-format off
inline const std::vector<ScaleCase> kScales = {
    // May raise: NORMAL stays at the process's own nice.
    ScaleCase{"PrivilegedAtNice0", {}, false,
              {{kIdle, 0}, {kFair, 4}, {kFair, 2}, {kFair, 0}, {kFair, -2}, {kFair, -4}, {kFair, -6}}},
    ScaleCase{"PrivilegedAtNice10", {"nice", "-n", "10"}, false,
              {{kIdle, 10}, {kFair, 14}, {kFair, 12}, {kFair, 10}, {kFair, 8}, {kFair, 6}, {kFair, 4}}},
    // May not: TIME_CRITICAL sits at the process's own nice.
    ScaleCase{"UnprivilegedAtNice0", {}, true,
              {{kIdle, 0}, {kFair, 10}, {kFair, 8}, {kFair, 6}, {kFair, 4}, {kFair, 2}, {kFair, 0}}},
    ScaleCase{"UnprivilegedAtNice10", {"nice", "-n", "10"}, true,
              {{kIdle, 10}, {kFair, 19}, {kFair, 17}, {kFair, 15}, {kFair, 13}, {kFair, 11}, {kFair, 10}}},
    // A batch process keeps its workers batch: the same weights.
    ScaleCase{"BatchAtNice0", {"chrt", "-b", "0"}, false,
              {{kIdle, 0}, {kBatch, 4}, {kBatch, 2}, {kBatch, 0}, {kBatch, -2}, {kBatch, -4}, {kBatch, -6}}},
    ScaleCase{"RealtimeFifo", {"chrt", "-f", "10"}, false,
              {{SCHED_FIFO, 7}, {SCHED_FIFO, 8}, {SCHED_FIFO, 9}, {SCHED_FIFO, 10},
               {SCHED_FIFO, 11}, {SCHED_FIFO, 12}, {SCHED_FIFO, 13}}},
    ScaleCase{"RealtimeRoundRobinNearTheTop", {"chrt", "-r", "98"}, false,
              {{SCHED_RR, 93}, {SCHED_RR, 94}, {SCHED_RR, 95}, {SCHED_RR, 96},
               {SCHED_RR, 97}, {SCHED_RR, 98}, {SCHED_RR, 99}}},
    // The reset-on-fork flag leaves the policy real-time.
    ScaleCase{"RealtimeFifoResetOnFork", {"chrt", "-R", "-f", "10"}, false,
              {{SCHED_FIFO, 7}, {SCHED_FIFO, 8}, {SCHED_FIFO, 9}, {SCHED_FIFO, 10},
               {SCHED_FIFO, 11}, {SCHED_FIFO, 12}, {SCHED_FIFO, 13}}},
    // Made real-time by root: without RLIMIT_RTPRIO, nothing above its own.
    ScaleCase{"UnprivilegedFifo", {}, true,
              {{SCHED_FIFO, 14}, {SCHED_FIFO, 15}, {SCHED_FIFO, 16}, {SCHED_FIFO, 17},
               {SCHED_FIFO, 18}, {SCHED_FIFO, 19}, {SCHED_FIFO, 20}},
              {"chrt", "-f", "20"}},
    // Made idle by root: an ordinary account may not leave SCHED_IDLE.
    ScaleCase{"UnprivilegedIdle", {}, true,
              {{kIdle, 0}, {kIdle, 0}, {kIdle, 0}, {kIdle, 0}, {kIdle, 0}, {kIdle, 0}, {kIdle, 0}},
              {"chrt", "-i", "0"}},
};
// clang-format on

#endif
