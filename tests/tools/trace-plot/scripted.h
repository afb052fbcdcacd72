// SPDX-License-Identifier: MIT
// trace-plot run by a shell script in a folder of reports, as a user types
// it: what --stats says was read, in order, and what was told.
#ifndef PRIORITY_TRACE_TESTS_TRACE_PLOT_SCRIPTED_H
#define PRIORITY_TRACE_TESTS_TRACE_PLOT_SCRIPTED_H

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "folder.h"
#include "read_file.h"
#include "subprocess.h"

inline const std::string kGood = TRACE_PLOT_FIXTURES "/good-few-entries.txt";

inline void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The reports --stats gave rows of, in order, each once.
inline std::vector<std::string> StatsReports(const std::string& out) {
  std::vector<std::string> read;
  std::istringstream rows(out);
  std::string row;
  std::getline(rows, row);  // the header
  while (std::getline(rows, row)) {
    const std::string name = row.substr(0, row.find('\t'));
    if (read.empty() || read.back() != name) read.push_back(name);
  }
  return read;
}

// Runs script with sh in a folder holding the good reports a.txt, b.txt and
// c.txt, $1 trace-plot and $2 the folder.
inline RunResult RunInReports(const Folder& folder, const std::string& script,
                              const RunOptions& options = {}) {
  const std::string good = ReadFile(kGood);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    Write(folder / name, good);
  }
  return RunProgram(
      {"sh", "-c", "cd \"$2\" && " + script, "sh", TRACE_PLOT, folder.path()},
      options);
}

#endif
