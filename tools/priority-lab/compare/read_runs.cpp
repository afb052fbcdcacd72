// SPDX-License-Identifier: MIT
#include "compare/read_runs.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "plot/figures.h"
#include "report/escape.h"
#include "report/fields.h"
#include "results/columns.h"
#include "results/words.h"
#include "run/lab_dir.h"
#include "setup/options.h"

namespace {

constexpr std::size_t kLongestName = 255;

// A tally as the lab writes it: decimal digits, no sign, at most nine.
bool ParseTally(const std::string& text, std::int64_t& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return text.size() == 1 || text[0] != '0';
}

// Printable ASCII and UTF-8 only: nothing the lab would have escaped.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.size() > kLongestName) return false;
  return EscapeText(name) == name;
}

bool Fail(std::string& error, const std::string& path, std::size_t line,
          const std::string& why) {
  error = EscapeText(path) + ": " +
          (line > 0 ? "line " + std::to_string(line) + ": " : "") + why;
  return false;
}

}  // namespace

bool ReadLabRuns(const std::string& dir, LabRuns& lab, std::string& error) {
  const std::string path = dir + "/runs.tsv";
  // Not blocking on a FIFO put there in its place: only a file is read.
  const int fd =
      open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Fail(error, path, 0, std::strerror(errno));
  struct stat st;
  std::string text;
  bool read = fstat(fd, &st) == 0;
  const int readErrno = errno;
  if (read && !S_ISREG(st.st_mode)) {
    close(fd);
    return Fail(error, path, 0, "not a regular file");
  }
  if (read && static_cast<std::uint64_t>(st.st_size) > kLongestRunsTable) {
    close(fd);
    return Fail(error, path, 0, "longer than any lab writes");
  }
  read = read && ReadBack(fd, kLongestRunsTable, text);
  close(fd);
  if (!read) {
    return Fail(error, path, 0,
                readErrno != 0 ? std::strerror(readErrno)
                               : "could not be read, or is too long");
  }
  lab.dir = dir;
  lab.device = st.st_dev;
  lab.inode = st.st_ino;
  lab.setups.clear();
  if (text.empty()) return Fail(error, path, 0, "empty, not a lab's runs.tsv");
  if (text.back() != '\n')
    return Fail(error, path, 0, "its last line is cut short");
  if (text.find('\0') != std::string::npos) {
    return Fail(error, path, 0, "holds a NUL byte, not a lab's runs.tsv");
  }

  std::vector<std::string> header;
  std::map<std::string, std::size_t> column;
  std::array<std::size_t, WORKER_COUNT> levelColumn{};
  std::size_t setupColumn = 0, roseColumn = 0, faultColumn = 0;
  std::map<std::string, std::size_t> setupAt;
  std::size_t lineNumber = 0;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    std::string line = text.substr(from, end - from);
    from = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = SplitFields(line, '\t');
    if (lineNumber == 1) {
      header = fields;
      for (std::size_t at = 0; at < header.size(); ++at) {
        if (!column.emplace(header[at], at).second) {
          return Fail(error, path, 1,
                      "the column " + EscapeText(header[at]) + " twice");
        }
      }
      const RunsColumns& c = RunsTsvColumns();
      std::vector<std::string> needed = {
          c.table.Name(c.setup.name), c.table.Name(c.run),
          c.table.Name(c.roseStrictly), c.table.Name(c.fault)};
      for (int rank = 0; rank < WORKER_COUNT; ++rank) {
        needed.push_back(c.table.Name(c.tally[rank]));
      }
      for (const std::string& name : needed) {
        if (column.count(name) == 0) {
          return Fail(error, path, 1,
                      "no column " + name + ": not a lab's runs.tsv");
        }
      }
      setupColumn = column[c.table.Name(c.setup.name)];
      roseColumn = column[c.table.Name(c.roseStrictly)];
      faultColumn = column[c.table.Name(c.fault)];
      for (int rank = 0; rank < WORKER_COUNT; ++rank) {
        levelColumn[rank] = column[c.table.Name(c.tally[rank])];
      }
      continue;
    }
    if (fields.size() != header.size()) {
      return Fail(error, path, lineNumber,
                  Count(static_cast<std::int64_t>(fields.size())) +
                      " fields where the header has " +
                      Count(static_cast<std::int64_t>(header.size())));
    }
    const std::string& name = fields[setupColumn];
    if (!IsPlainName(name)) {
      return Fail(error, path, lineNumber,
                  "a set-up's name the lab never writes");
    }
    auto found = setupAt.find(name);
    if (found == setupAt.end()) {
      if (static_cast<int>(lab.setups.size()) == kMostSetups) {
        return Fail(error, path, lineNumber, "more set-ups than a lab runs");
      }
      found = setupAt.emplace(name, lab.setups.size()).first;
      lab.setups.push_back(ComparedSetup{});
      lab.setups.back().name = name;
    }
    ComparedSetup& setup = lab.setups[found->second];
    if (setup.runs == kMostRuns) {
      return Fail(error, path, lineNumber,
                  "more runs of " + name + " than a lab makes");
    }
    ++setup.runs;
    const bool failed = fields[faultColumn] != kNone;
    if (fields[faultColumn].empty()) {
      return Fail(error, path, lineNumber, "an empty fault field");
    }
    setup.failed += failed;
    const std::string& rose = fields[roseColumn];
    if (fields[levelColumn[0]] == kNone) {
      // A run whose report was not read: no tallies, a fault, no rising.
      for (int rank = 0; rank < WORKER_COUNT; ++rank) {
        if (fields[levelColumn[rank]] != kNone) {
          return Fail(error, path, lineNumber, "tallies of only some levels");
        }
      }
      if (!failed || rose != kNone) {
        return Fail(error, path, lineNumber,
                    "a run without tallies that is not named as failed");
      }
      continue;
    }
    RankTallies tallies;
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      if (!ParseTally(fields[levelColumn[rank]], tallies[rank])) {
        return Fail(
            error, path, lineNumber,
            std::string("the tally of ") + RankName(rank) + " is not a count");
      }
    }
    const bool rising = RoseStrictly(tallies);
    if (rose != YesNo(rising)) {
      return Fail(error, path, lineNumber,
                  RunsTsvColumns().table.Name(RunsTsvColumns().roseStrictly) +
                      " disagrees with the tallies");
    }
    if (failed) {
      return Fail(error, path, lineNumber, "tallies of a run named as failed");
    }
    ++setup.read;
    setup.rose += rising;
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      setup.tallies[rank].push_back(tallies[rank]);
    }
  }
  if (lineNumber < 1) return Fail(error, path, 0, "no header");
  return true;
}
