// SPDX-License-Identifier: MIT
// The words of priority-levels' table (--tsv), written here once: its
// columns, the names of the policies and classes it shows, and how it marks a
// field that is not there and the share of a strict priority. The writer, the
// model reader and the tests take them from here.
#ifndef PRIORITY_TRACE_MODEL_LEVELS_TSV_H
#define PRIORITY_TRACE_MODEL_LEVELS_TSV_H

#include <string>

inline constexpr int kLevelsColumnCount = 5;
inline constexpr const char* kLevelsColumns[kLevelsColumnCount] = {
    "level", "policy", "value", "weight", "share"};

// The columns, tab-separated: the table's first line.
std::string LevelsTsvHeader();

// A value, weight or share that the row does not have.
inline constexpr char kNoField[] = "-";
// The share of a level under strict priority, on every system.
inline constexpr char kStrictShare[] = "strict";
// The policy of a level the system refused.
inline constexpr char kRefusedPolicy[] = "refused";

// How a row of each policy reads: a fair level has a nice value, its weight
// and a share; an idle one no value, the idle weight and a share; a real-time
// one its priority, no weight and a strict share. On Windows the policy
// column holds the process's class (app/priority_classes.h), the value the
// base priority there, and the share is strict.
enum class PolicyKind { kFair, kIdle, kRealtime };

struct LinuxPolicy {
  const char* name;
  PolicyKind kind;
};

enum LinuxPolicyIndex {
  kSchedOther,
  kSchedBatch,
  kSchedIdle,
  kSchedFifo,
  kSchedRr,
  kLinuxPolicyCount
};

inline constexpr LinuxPolicy kLinuxPolicies[kLinuxPolicyCount] = {
    {"SCHED_OTHER", PolicyKind::kFair},  {"SCHED_BATCH", PolicyKind::kFair},
    {"SCHED_IDLE", PolicyKind::kIdle},   {"SCHED_FIFO", PolicyKind::kRealtime},
    {"SCHED_RR", PolicyKind::kRealtime},
};

// The real-time priorities a row may show, as the kernel has them.
inline constexpr int kRealtimePriorityLeast = 1;
inline constexpr int kRealtimePriorityMost = 99;

#endif
