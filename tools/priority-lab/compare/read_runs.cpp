// SPDX-License-Identifier: MIT
#include "compare/read_runs.h"

#include <fcntl.h>

#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "io/bounded_read.h"
#include "plot/figures.h"
#include "results/columns.h"
#include "results/words.h"
#include "setup/options.h"
#include "tally/tally.h"
#include "text/escape.h"
#include "text/fields.h"
#include "text/whole_number.h"

namespace {

constexpr std::size_t kLongestName = 255;

// A tally as the lab writes it: decimal digits, no sign, no leading zero,
// at most nine.
constexpr WholeSyntax kTally = {false, false, 9};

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

// runs.tsv whole, a regular file no longer than any lab writes; which file
// it is in lab.
bool ReadWhole(const std::string& path, LabRuns& lab, std::string& text,
               std::string& error) {
  FileText read = ReadRegularFile(AT_FDCWD, path, kLongestRunsTable);
  switch (read.outcome) {
    case FileRead::kRead:
      break;
    case FileRead::kNotRegular:
      return Fail(error, path, 0, "not a regular file");
    case FileRead::kTooLong:
      return Fail(error, path, 0, "longer than any lab writes");
    case FileRead::kMissing:
    case FileRead::kFailed:
      return Fail(error, path, 0, std::strerror(read.error));
  }
  text = std::move(read.text);
  lab.runsFile = read.file;
  return true;
}

// Text that whole lines of a table could make.
bool IsTableText(const std::string& path, const std::string& text,
                 std::string& error) {
  if (text.empty()) return Fail(error, path, 0, "empty, not a lab's runs.tsv");
  if (text.back() != '\n') {
    return Fail(error, path, 0, "its last line is cut short");
  }
  if (text.find('\0') != std::string::npos) {
    return Fail(error, path, 0, "holds a NUL byte, not a lab's runs.tsv");
  }
  return true;
}

// Where the columns read stand in this runs.tsv.
struct FieldsAt {
  std::size_t count = 0;
  std::size_t setup = 0, rose = 0, fault = 0;
  std::array<std::size_t, WORKER_COUNT> tally{};
};

// The header's names, each once, with every column read among them.
bool FindColumns(const std::string& path,
                 const std::vector<std::string>& header, FieldsAt& at,
                 std::string& error) {
  std::map<std::string, std::size_t> column;
  for (std::size_t place = 0; place < header.size(); ++place) {
    if (!column.emplace(header[place], place).second) {
      return Fail(error, path, 1,
                  "the column " + EscapeText(header[place]) + " twice");
    }
  }
  const RunsColumns& c = RunsTsvColumns();
  std::vector<int> needed = {c.setup.name, c.run, c.roseStrictly, c.fault};
  needed.insert(needed.end(), c.tally.begin(), c.tally.end());
  for (const int one : needed) {
    if (column.count(c.table.Name(one)) == 0) {
      return Fail(error, path, 1,
                  "no column " + c.table.Name(one) + ": not a lab's runs.tsv");
    }
  }
  at.count = header.size();
  at.setup = column[c.table.Name(c.setup.name)];
  at.rose = column[c.table.Name(c.roseStrictly)];
  at.fault = column[c.table.Name(c.fault)];
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    at.tally[rank] = column[c.table.Name(c.tally[rank])];
  }
  return true;
}

// The runs of one file being read, its set-ups found by name.
struct RunsReader {
  const std::string& path;
  LabRuns& lab;
  std::string& error;
  FieldsAt at;
  std::map<std::string, std::size_t> setupAt;
  std::size_t line = 0;

  // False, with why in error at this line.
  bool Refuse(const std::string& why) { return Fail(error, path, line, why); }
};

// The set-up a row names, made at its first row; null, told, where the
// name is none the lab writes or there are more set-ups or runs than a lab
// makes.
ComparedSetup* SetupOfRow(RunsReader& reader, const std::string& name) {
  if (!IsPlainName(name)) {
    reader.Refuse("a set-up's name the lab never writes");
    return nullptr;
  }
  LabRuns& lab = reader.lab;
  auto found = reader.setupAt.find(name);
  if (found == reader.setupAt.end()) {
    if (static_cast<int>(lab.setups.size()) == kMostSetups) {
      reader.Refuse("more set-ups than a lab runs");
      return nullptr;
    }
    found = reader.setupAt.emplace(name, lab.setups.size()).first;
    lab.setups.push_back(ComparedSetup{});
    lab.setups.back().name = name;
  }
  ComparedSetup& setup = lab.setups[found->second];
  if (setup.runs == kMostRuns) {
    reader.Refuse("more runs of " + name + " than a lab makes");
    return nullptr;
  }
  return &setup;
}

// A run whose report was not read: no tallies, a fault, no rising.
bool ReadUnread(RunsReader& reader, const std::vector<std::string>& fields,
                bool failed) {
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    if (fields[reader.at.tally[rank]] != kNone) {
      return reader.Refuse("tallies of only some levels");
    }
  }
  if (!failed || fields[reader.at.rose] != kNone) {
    return reader.Refuse("a run without tallies that is not named as failed");
  }
  return true;
}

// A run read: its tallies, rising as the one rule has it, and no fault.
bool ReadTallies(RunsReader& reader, const std::vector<std::string>& fields,
                 bool failed, ComparedSetup& setup) {
  LevelTallies tallies;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    if (!ParseWhole(fields[reader.at.tally[rank]], kTally, tallies[rank])) {
      return reader.Refuse(std::string("the tally of ") + RankName(rank) +
                           " is not a count");
    }
  }
  const bool rising = RoseStrictly(tallies);
  if (fields[reader.at.rose] != YesNo(rising)) {
    const RunsColumns& c = RunsTsvColumns();
    return reader.Refuse(c.table.Name(c.roseStrictly) +
                         " disagrees with the tallies");
  }
  if (failed) return reader.Refuse("tallies of a run named as failed");
  ++setup.read;
  setup.rose += rising;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    setup.tallies[rank].push_back(tallies[rank]);
  }
  return true;
}

// One run's row, counted to its set-up.
bool ReadRow(RunsReader& reader, const std::vector<std::string>& fields) {
  if (fields.size() != reader.at.count) {
    return reader.Refuse(Count(static_cast<std::int64_t>(fields.size())) +
                         " fields where the header has " +
                         Count(static_cast<std::int64_t>(reader.at.count)));
  }
  ComparedSetup* setup = SetupOfRow(reader, fields[reader.at.setup]);
  if (setup == nullptr) return false;
  ++setup->runs;
  const std::string& fault = fields[reader.at.fault];
  if (fault.empty()) return reader.Refuse("an empty fault field");
  const bool failed = fault != kNone;
  setup->failed += failed;
  if (fields[reader.at.tally[0]] == kNone) {
    return ReadUnread(reader, fields, failed);
  }
  return ReadTallies(reader, fields, failed, *setup);
}

// The format of runs.tsv that the folder's record.json names, where it has
// a record that names one; a table of a newer format than this lab writes
// is refused, since its columns may no longer mean what this reader takes
// them for. A folder without a record (a table alone, or a lab older than
// the record's format) is read by the header's names as ever.
bool KnownFormat(const std::string& dir, const std::string& path,
                 std::string& error) {
  const FileText read =
      ReadRegularFile(AT_FDCWD, dir + "/record.json", kLongestRunsTable);
  if (read.outcome != FileRead::kRead) return true;
  const nlohmann::json record =
      nlohmann::json::parse(read.text, nullptr, false);
  if (!record.is_object() || !record.contains("format") ||
      !record["format"].is_object() || !record["format"].contains("runs_tsv") ||
      !record["format"]["runs_tsv"].is_number_integer()) {
    return true;
  }
  const std::int64_t format = record["format"]["runs_tsv"].get<std::int64_t>();
  if (format <= kRunsTsvFormat) return true;
  return Fail(error, path, 0,
              "of format " + std::to_string(format) +
                  " by its record.json, newer than the " +
                  std::to_string(kRunsTsvFormat) + " this lab reads");
}

}  // namespace

bool ReadLabRuns(const std::string& dir, LabRuns& lab, std::string& error) {
  const std::string path = dir + "/runs.tsv";
  std::string text;
  if (!ReadWhole(path, lab, text, error)) return false;
  if (!KnownFormat(dir, path, error)) return false;
  lab.dir = dir;
  lab.setups.clear();
  if (!IsTableText(path, text, error)) return false;
  RunsReader reader{path, lab, error, {}, {}, 0};
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    std::string line = text.substr(from, end - from);
    from = end + 1;
    ++reader.line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = SplitFields(line, '\t');
    const bool read = reader.line == 1
                          ? FindColumns(path, fields, reader.at, error)
                          : ReadRow(reader, fields);
    if (!read) return false;
  }
  return true;
}
