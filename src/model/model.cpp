// SPDX-License-Identifier: MIT
#include "model/model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/priority_classes.h"
#include "model/base_priority.h"
#include "model/levels_tsv.h"
#include "model/weights.h"
#include "text/escape.h"
#include "text/fields.h"
#include "text/whole_number.h"

namespace {

// Longer than any line of the table.
constexpr std::size_t kLongestLine = 256;

// A bounded line and whether it ended with a line break.
bool ReadLine(std::istream& in, std::string& line, bool& ended) {
  line.clear();
  ended = false;
  for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
    if (c == '\n') {
      // A table written on Windows ends its lines with CR LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ended = true;
      return true;
    }
    line += static_cast<char>(c);
    if (line.size() > kLongestLine) return true;
  }
  return !line.empty();
}

// As the table writes it: no leading zero, at most digits of them.
bool IsWhole(const std::string& text, bool sign, std::size_t digits) {
  std::int64_t ignored = 0;
  return ParseWhole(text, WholeSyntax{sign, false, digits}, ignored);
}

// "12.34": whole per cent and two decimals, at most 100.00.
bool IsShare(const std::string& text, double& share) {
  const std::size_t point = text.find('.');
  if (point == std::string::npos || text.size() != point + 3 ||
      !IsWhole(text.substr(0, point), false, 3) ||
      !IsWhole(text.substr(point + 1, 1), false, 1) ||
      !IsWhole(text.substr(point + 2, 1), false, 1)) {
    return false;
  }
  share = std::strtod(text.c_str(), nullptr);
  return share <= 100.0;
}

// What a row's policy column says of the rest of the row.
struct RowKind {
  bool refused = false;
  bool windows = false;  // the policy is a Windows class
  DWORD priorityClass = 0;
  PolicyKind kind = PolicyKind::kFair;
};

bool KindOf(const std::string& policy, RowKind& row) {
  if (policy == kRefusedPolicy) {
    row.refused = true;
    return true;
  }
  for (const LinuxPolicy& known : kLinuxPolicies) {
    if (policy == known.name) {
      row.kind = known.kind;
      return true;
    }
  }
  for (const PriorityClassText& known : PriorityClasses) {
    if (policy == known.text) {
      row.windows = true;
      row.kind = PolicyKind::kRealtime;  // strict, like a real-time policy
      row.priorityClass = known.value;
      return true;
    }
  }
  return false;
}

std::string Quoted(const std::string& text) {
  return "\"" + EscapeText(text, kShownLineBytes) + "\"";
}

// The value a row of this kind must hold, or "" where it is right.
std::string ValueFault(const RowKind& row, const std::string& policy,
                       int worker, const std::string& value) {
  const std::string got = ", got " + Quoted(value);
  if (row.refused) {
    return value == kNoField ? ""
                             : "expected no value for a refused level" + got;
  }
  if (row.windows) {
    const int base =
        WindowsBasePriority(row.priorityClass, PriorityValues[worker]);
    return value == std::to_string(base)
               ? ""
               : "expected " + std::to_string(base) +
                     ", the base priority of " + ShortLevelName(worker) +
                     " in " + policy + got;
  }
  if (row.kind == PolicyKind::kIdle) {
    return value == kNoField ? "" : "expected no value for " + policy + got;
  }
  const bool realtime = row.kind == PolicyKind::kRealtime;
  const int least = realtime ? kRealtimePriorityLeast : kNiceMostUrgent;
  const int most = realtime ? kRealtimePriorityMost : kNiceLeastUrgent;
  const int number = value == kNoField ? least - 1 : std::atoi(value.c_str());
  if (number >= least && number <= most) return "";
  return std::string("expected ") +
         (realtime ? "a real-time priority" : "a nice value") + " from " +
         std::to_string(least) + " to " + std::to_string(most) + " for " +
         policy + got;
}

// Likewise the weight, for a row whose value is right.
std::string WeightFault(const RowKind& row, const std::string& policy,
                        const std::string& value, const std::string& weight) {
  const std::string got = ", got " + Quoted(weight);
  const std::string of = row.refused ? "a refused level" : policy;
  if (row.refused || row.kind == PolicyKind::kRealtime) {
    return weight == kNoField ? "" : "expected no weight for " + of + got;
  }
  if (row.kind == PolicyKind::kIdle) {
    const std::string idle = std::to_string(kIdleWeight);
    return weight == idle
               ? ""
               : "expected " + idle + ", the weight of " + policy + got;
  }
  const std::string kernels =
      std::to_string(NiceWeight(std::atoi(value.c_str())));
  return weight == kernels
             ? ""
             : "expected " + kernels + ", the weight of nice " + value + got;
}

// Likewise the share.
std::string ShareFault(const RowKind& row, const std::string& policy,
                       const std::string& share) {
  const std::string got = ", got " + Quoted(share);
  if (row.refused) {
    return share == kNoField ? ""
                             : "expected no share for a refused level" + got;
  }
  if (row.kind == PolicyKind::kRealtime) {
    return share == kStrictShare ? ""
                                 : std::string("expected \"") + kStrictShare +
                                       "\" as the share of " + policy + got;
  }
  return share != kNoField && share != kStrictShare
             ? ""
             : "expected a share in per cent for " + policy + got;
}

// How far the shares of one processor may add up away from 100 per cent:
// seven of them, each rounded to two decimals.
constexpr double kShareSlack = 0.1;

}  // namespace

bool ParseModel(std::istream& in, Model& model, ParseError& error) {
  model = Model{};
  std::string line;
  bool ended;
  std::size_t number = 0;
  double total = 0;
  bool shared = false;
  auto fail = [&](const std::string& message) {
    error.line = number;
    error.message = message;
    return false;
  };
  ++number;
  if (!ReadLine(in, line, ended) || !ended || line != LevelsTsvHeader()) {
    return fail("expected the header of priority-levels --tsv, got \"" +
                EscapeText(line, kShownLineBytes) + "\"");
  }
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const std::string level = ShortLevelName(LevelOrder.workerOfRank[rank]);
    ++number;
    if (!ReadLine(in, line, ended)) {
      return fail("expected the row of " + level + ", got the end");
    }
    if (!ended) {
      return fail("expected a line break after \"" +
                  EscapeText(line, kShownLineBytes) + "\"");
    }
    const std::vector<std::string> f = SplitFields(line, '\t');
    if (f.size() != kLevelsColumnCount) {
      return fail("expected " + std::to_string(kLevelsColumnCount) +
                  " fields, got " + std::to_string(f.size()));
    }
    if (f[0] != level) {
      return fail("expected the row of " + level + ", got \"" +
                  EscapeText(f[0], kShownLineBytes) + "\"");
    }
    RowKind kind;
    if (!KindOf(f[1], kind)) {
      return fail("expected a policy or class, got " + Quoted(f[1]));
    }
    if (f[2] != kNoField && !IsWhole(f[2], true, 3)) {
      return fail("expected a value or \"-\", got " + Quoted(f[2]));
    }
    if (f[3] != kNoField && !IsWhole(f[3], false, 6)) {
      return fail("expected a weight or \"-\", got " + Quoted(f[3]));
    }
    LevelModel& own = model[rank];
    if (f[4] != kNoField && f[4] != kStrictShare && !IsShare(f[4], own.share)) {
      return fail("expected a share such as 12.34, \"-\" or \"strict\", got " +
                  Quoted(f[4]));
    }
    const int worker = LevelOrder.workerOfRank[rank];
    std::string fault = ValueFault(kind, f[1], worker, f[2]);
    if (fault.empty()) fault = WeightFault(kind, f[1], f[2], f[3]);
    if (fault.empty()) fault = ShareFault(kind, f[1], f[4]);
    if (!fault.empty()) return fail(fault);
    own.hasShare = f[4] != kNoField && f[4] != kStrictShare;
    own.made = !kind.refused;
    if (own.made && kind.kind == PolicyKind::kRealtime) {
      // A Windows class is strict as well, by its base priority.
      own.thread =
          RealtimeThread(f[2] != kNoField ? std::atoi(f[2].c_str()) : 0);
    } else if (own.made && kind.kind == PolicyKind::kIdle) {
      own.thread = IdleThread();
    } else if (own.made) {
      own.thread.kind = kind.kind;
      own.thread.weight = f[3] != kNoField ? std::atol(f[3].c_str()) : 0;
    }
    if (own.hasShare) {
      total += own.share;
      shared = true;
    }
  }
  // The shares are of one processor: together they are all of it.
  if (shared && std::fabs(total - 100.0) > kShareSlack) {
    char sum[32];
    std::snprintf(sum, sizeof sum, "%.2f", total);
    return fail("expected the shares to add up to 100 per cent, got " +
                std::string(sum));
  }
  ++number;
  if (ReadLine(in, line, ended) || in.bad()) {
    return fail("expected the end after the row of TIME_CRITICAL");
  }
  return true;
}
