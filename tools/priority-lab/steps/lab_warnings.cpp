// SPDX-License-Identifier: MIT
#include "steps/lab_warnings.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "export/record_json.h"
#include "io/messages.h"
#include "results/placement_figures.h"
#include "text/escape.h"

namespace {

// Every processor of the set-ups to be taken, once, in order.
std::vector<int> SetupProcessors(const std::vector<SetupResult>& results) {
  std::vector<int> cpus;
  for (const SetupResult& result : results) {
    if (!result.setup.skipped.empty()) continue;
    for (const int cpu : result.setup.cpus) {
      if (std::find(cpus.begin(), cpus.end(), cpu) == cpus.end()) {
        cpus.push_back(cpu);
      }
    }
  }
  std::sort(cpus.begin(), cpus.end());
  return cpus;
}

int Taken(const std::vector<SetupResult>& results) {
  int taken = 0;
  for (const SetupResult& result : results) {
    taken += result.setup.skipped.empty();
  }
  return taken;
}

// The folder the lab opened, by the descriptor it writes through (its name
// resolved where the kernel cannot say).
std::string AbsolutePath(const LabDir& dir) {
  char resolved[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(dir.fd);
  const ssize_t length = readlink(link.c_str(), resolved, sizeof resolved - 1);
  if (dir.fd >= 0 && length > 0 && resolved[0] == '/') {
    return std::string(resolved, static_cast<std::size_t>(length));
  }
  if (realpath(dir.path.c_str(), resolved) == nullptr) return "";
  return resolved;
}

}  // namespace

void ReadLabMachine(Lab& lab, const std::vector<SetupResult>& results,
                    const std::string& root) {
  lab.machine = ReadMachine(root, SetupProcessors(results));
  lab.loadStart = ReadLoad(root);
  char cwd[PATH_MAX];
  RecordMachine(lab.record, lab.machine, lab.loadStart,
                getcwd(cwd, sizeof cwd) != nullptr ? cwd : "");
  // Every key there from the first writing on: the folder once open, the
  // warnings once judged.
  RecordFolder(lab.record, "");
  RecordWarnings(lab.record, {});
}

WarningInput WarningInputOf(const Lab& lab,
                            const std::vector<SetupResult>& results,
                            bool ended) {
  WarningInput input;
  input.runs = lab.options.runs;
  input.online = lab.machine.online;
  input.loadStart = lab.loadStart;
  input.keptBytes =
      EstimatedKeptBytes(lab.options.runs, Taken(results), lab.options.keep);
  input.keptPerRun =
      static_cast<std::uint64_t>(BytesKeptPerRun(lab.options.keep));
  struct statvfs disk;
  if (lab.dir.fd >= 0 && fstatvfs(lab.dir.fd, &disk) == 0) {
    input.freeBytes = static_cast<long long>(disk.f_bavail) *
                      static_cast<long long>(disk.f_frsize);
  }
  if (!ended) return input;
  input.loadEnd = ReadLoad("/");
  for (const SetupResult& result : results) {
    if (result.outcomes.empty()) continue;
    WarnedSetup setup;
    // Told as the table tells it: a name from outside, escaped.
    setup.name = EscapeText(result.setup.Name());
    setup.cpus = result.setup.cpus;
    std::vector<RunConditions> runs;
    for (const RunOutcome& outcome : result.outcomes) {
      runs.push_back(outcome.conditions);
    }
    setup.conditions = SummarizeConditions(runs);
    setup.speeds = PlacementOfSetup(result).speeds;
    input.setups.push_back(setup);
  }
  return input;
}

void WarnBeforeRuns(Lab& lab, const std::vector<SetupResult>& results) {
  RecordFolder(lab.record, AbsolutePath(lab.dir));
  const std::vector<Warning> warnings =
      WarningsBefore(WarningInputOf(lab, results, false));
  RecordWarnings(lab.record, warnings);
  std::string error;
  if (!RewriteRecord(lab.record, error)) {
    Complain(error);
    lab.writeFailed = true;
  }
  // On standard error, each after the program's name, in lines that fit.
  const std::size_t named = std::string(ProgramName()).size() + 2;
  for (const std::string& line : WarningLines(warnings, 99 - named)) {
    if (line.rfind("warning (", 0) == 0) {
      Complain(line);
    } else {
      std::fprintf(stderr, "%*s%s\n", static_cast<int>(named), "",
                   line.c_str());
    }
  }
}

std::vector<Warning> WarnAtEnd(Lab& lab,
                               const std::vector<SetupResult>& results) {
  const WarningInput input = WarningInputOf(lab, results, true);
  RecordLoadAtEnd(lab.record, input.loadEnd, input.online);
  RecordConditions(lab.record, results);
  const std::vector<Warning> warnings = WarningsAtEnd(input);
  RecordWarnings(lab.record, warnings);
  return warnings;
}
