// SPDX-License-Identifier: MIT
// The levels as the Linux kernel holds them.
#include <errno.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "app/priority_classes.h"
#include "platform/linux/sched_attr.h"
#include "platform/linux/scheduling_limits.h"
#include "platform/platform.h"
#include "readback.h"
#include "model/weights.h"

const char* const kStrictShare = "-";
const char* const kStrictNote =
    "Real-time levels are strict priorities, not shares: on one processor the "
    "first worker made, ABOVE_NORMAL, outranks the main thread and the others "
    "and fills the whole log alone.";

namespace {

std::string PolicyName(int policy) {
  switch (BasePolicy(policy)) {
    case SCHED_OTHER:
      return "SCHED_OTHER";
    case SCHED_BATCH:
      return "SCHED_BATCH";
    case SCHED_IDLE:
      return "SCHED_IDLE";
    case SCHED_FIFO:
      return "SCHED_FIFO";
    case SCHED_RR:
      return "SCHED_RR";
    default:
      return "policy " + std::to_string(BasePolicy(policy));
  }
}

std::string LimitText(rlim_t limit) {
  return limit == RLIM_INFINITY ? "unlimited" : std::to_string(limit);
}

std::string WhyItMay(const SchedulingFacts& facts) {
  if (facts.sysNice) {
    return geteuid() == 0 ? "CAP_SYS_NICE, as root" : "CAP_SYS_NICE";
  }
  return IsRealtimePolicy(facts.policy)
             ? "RLIMIT_RTPRIO " + LimitText(facts.realtimeLimit)
             : "RLIMIT_NICE " + LimitText(facts.niceLimit);
}

}  // namespace

LevelReadBack ApplyAndReadBack(int32_t level) {
  LevelReadBack back;
  errno = 0;
  back.applied = SetThreadPriority(GetCurrentThread(), level) != FALSE;
  if (!back.applied) back.refusal = strerror(errno != 0 ? errno : EPERM);
  SchedAttr attr;
  if (GetSchedAttr(0, &attr) != 0) {
    back.applied = false;
    back.refusal = std::string("unreadable: ") + strerror(errno);
    return back;
  }
  const int policy = (int)attr.policy;
  back.policy = PolicyName(policy);
  if (IsRealtimePolicy(policy)) {
    back.hasValue = true;
    back.value = (int)attr.priority;
    back.strict = true;
  } else if (BasePolicy(policy) == SCHED_IDLE) {
    back.weight = kIdleWeight;
  } else {
    back.hasValue = true;
    back.value = attr.nice;
    back.weight = NiceWeight(attr.nice);
  }
  return back;
}

std::string ProcessLine() {
  const SchedulingFacts facts = ReadSchedulingFacts();
  const SchedulingLimits limits = DecideSchedulingLimits(&facts);
  const bool realtime = IsRealtimePolicy(limits.policy);
  std::string line = PolicyName(limits.policy) +
                     (realtime ? " at priority " : " at nice ") +
                     std::to_string(limits.own);
  if (facts.readable && (facts.policy & SCHED_RESET_ON_FORK) != 0) {
    line += " (reset on fork)";
  }
  const bool mayRaise =
      realtime ? limits.best > limits.own : limits.best < limits.own;
  if (limits.policy == SCHED_IDLE) {
    line += limits.best <= limits.own ? "; may leave SCHED_IDLE ("
                                      : "; may not leave SCHED_IDLE (";
  } else if (mayRaise) {
    line += std::string("; may raise its priority to ") +
            (realtime ? "priority " : "nice ") + std::to_string(limits.best) +
            " (";
  } else {
    line += "; may not raise its priority (no CAP_SYS_NICE, ";
  }
  line += WhyItMay(facts) + "); RLIMIT_NICE " + LimitText(facts.niceLimit) +
          ", RLIMIT_RTPRIO " + LimitText(facts.realtimeLimit) + "; prints ";
  HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  const char* name = PriorityClassName(GetPriorityClass(process));
  return line + (name != NULL ? name : "no class");
}
