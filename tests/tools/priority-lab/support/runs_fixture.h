// SPDX-License-Identifier: MIT
// A lab's folder whose runs.tsv the lab's own writer wrote, of runs with
// the tallies a test gives: what --compare reads, as a lab writes it.
#ifndef PRIORITY_TRACE_TESTS_LAB_RUNS_FIXTURE_H
#define PRIORITY_TRACE_TESTS_LAB_RUNS_FIXTURE_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/runs_tsv.h"
#include "levels_oracle.h"
#include "report_of_tallies.h"

// A set-up of one processor under the lab's own policy, and its runs.
struct FixtureSetup {
  int nice = 0;
  std::string account;
  std::vector<std::array<std::int64_t, kLevels>> runs;  // tallies, IDLE first
};

// runs.tsv of the set-ups' runs, each of them read and none failed.
inline std::string RunsTsvOf(const std::vector<FixtureSetup>& setups) {
  std::string text = RunsHeader();
  for (const FixtureSetup& given : setups) {
    Setup setup;
    setup.processors = 1;
    setup.cpus = {0};
    setup.nice = given.nice;
    setup.policyName = "other";
    setup.account.name = given.account;
    setup.account.fileName = given.account;
    for (std::size_t at = 0; at < given.runs.size(); ++at) {
      RunOutcome outcome;
      outcome.run = static_cast<int>(at) + 1;
      outcome.reportName = "reports/" + setup.Name() + "-" +
                           std::to_string(outcome.run) + ".txt";
      outcome.child.started = true;
      outcome.child.exited = true;
      outcome.child.exitCode = 0;
      outcome.readable = true;
      outcome.report = TalliesOf(given.runs[at]);
      text += RunsRow(setup, outcome);
    }
  }
  return text;
}

// The folder dir, made, with that runs.tsv in it.
inline void WriteLabFolder(const std::string& dir,
                           const std::vector<FixtureSetup>& setups) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/runs.tsv", std::ios::binary) << RunsTsvOf(setups);
}

#endif
