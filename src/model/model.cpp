// SPDX-License-Identifier: MIT
#include "model/model.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

namespace {

constexpr char kHeader[] = "level\tpolicy\tvalue\tweight\tshare";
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

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

bool IsWhole(const std::string& text, bool sign, std::size_t digits) {
  std::size_t at = sign && !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == at || text.size() - at > digits) return false;
  if (text[at] == '0' && text.size() - at > 1) return false;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
  }
  return true;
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

const std::set<std::string> kPolicies = {
    "SCHED_OTHER",
    "SCHED_BATCH",
    "SCHED_IDLE",
    "SCHED_FIFO",
    "SCHED_RR",
    "refused",
    "NORMAL_PRIORITY_CLASS",
    "IDLE_PRIORITY_CLASS",
    "HIGH_PRIORITY_CLASS",
    "REALTIME_PRIORITY_CLASS",
    "BELOW_NORMAL_PRIORITY_CLASS",
    "ABOVE_NORMAL_PRIORITY_CLASS",
};

}  // namespace

bool ParseModel(std::istream& in, Model& model, ParseError& error) {
  model = Model{};
  std::string line;
  bool ended;
  std::size_t number = 0;
  auto fail = [&](const std::string& message) {
    error.line = number;
    error.message = message;
    return false;
  };
  ++number;
  if (!ReadLine(in, line, ended) || !ended || line != kHeader) {
    return fail("expected the header of priority-levels --tsv, got \"" +
                EscapeForMessage(line) + "\"");
  }
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const std::string level = ShortLevelName(LevelOrder.workerOfRank[rank]);
    ++number;
    if (!ReadLine(in, line, ended)) {
      return fail("expected the row of " + level + ", got the end");
    }
    if (!ended) {
      return fail("expected a line break after \"" + EscapeForMessage(line) +
                  "\"");
    }
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 5) {
      return fail("expected 5 fields, got " + std::to_string(f.size()));
    }
    if (f[0] != level) {
      return fail("expected the row of " + level + ", got \"" +
                  EscapeForMessage(f[0]) + "\"");
    }
    if (kPolicies.count(f[1]) == 0) {
      return fail("expected a policy or class, got \"" +
                  EscapeForMessage(f[1]) + "\"");
    }
    if (f[2] != "-" && !IsWhole(f[2], true, 3)) {
      return fail("expected a value or \"-\", got \"" + EscapeForMessage(f[2]) +
                  "\"");
    }
    if (f[3] != "-" && !IsWhole(f[3], false, 6)) {
      return fail("expected a weight or \"-\", got \"" +
                  EscapeForMessage(f[3]) + "\"");
    }
    LevelModel& own = model[rank];
    if (f[4] != "-" && f[4] != "strict" && !IsShare(f[4], own.share)) {
      return fail(
          "expected a share such as 12.34, \"-\" or \"strict\", got \"" +
          EscapeForMessage(f[4]) + "\"");
    }
    own.hasShare = f[4] != "-" && f[4] != "strict";
  }
  ++number;
  if (ReadLine(in, line, ended) || in.bad()) {
    return fail("expected the end after the row of TIME_CRITICAL");
  }
  return true;
}
