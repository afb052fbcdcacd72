// SPDX-License-Identifier: MIT
// Reading the reports that trace-plot is given.
#ifndef PRIORITY_TRACE_PLOT_INPUT_H
#define PRIORITY_TRACE_PLOT_INPUT_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "io/owned_fd.h"
#include "model/model.h"
#include "names.h"
#include "output.h"
#include "report/report_parser.h"

// A descriptor to read: standard input's own, left open, or a file's,
// opened for it and closed with it.
struct InputFd {
  int fd = -1;
  OwnedFd file;
};

// Opens path to read ("-": standard input, which fails as closed where it
// was), and adds what it opened to inputs; fd -1 with the cause in error.
InputFd OpenInput(const std::string& path, Inputs& inputs, int& error);
void TellInputFailure(const std::string& path, int error);

// Whether an open failed for want of descriptors, which reading fewer
// reports ahead gives back.
bool OutOfDescriptors(int error);

// Reads a model, priority-levels --tsv's table, and adds it to inputs; a
// fault is told on standard error: the file and line of a refusal, or the
// cause of a failure to read.
bool ReadModel(const std::string& path, Model& model, Inputs& inputs);

// The longest name a list may hold, told when a line is longer.
inline constexpr std::size_t kLongestListedName = 65536;

// Where the reports are named: as arguments (files or folders), and in a
// list of names, one a line or each ended by a NUL byte.
struct Sources {
  std::vector<std::string> names;
  std::string filesFrom;      // "" for none, "-" for standard input
  bool nulSeparated = false;  // the list's names end with NUL, not LF
  std::size_t total = 0;      // the reports named, where that is known; else 0
};

// What is done with each report's name as it is found.
struct ReportVisitor {
  // Given each name in turn; false ends the names.
  std::function<bool(const std::string&)> each;
  // Ends what came before (each report given so far read and taken); false
  // when that told a fault. Called before a cause of ForEachReport's own
  // is told, and where descriptors ran short, to give back those of the
  // reports read ahead.
  std::function<bool()> before;
  // Gives back the memory that reading ahead holds; false when it held
  // none. Called where memory ran short, before trying once more.
  std::function<bool()> giveBackMemory;
};

// Each report's name in turn, given to visitor.each until it returns false:
// the names as given, a folder's files (in the order of their names, and of
// the folders in it, links to folders not followed), and after them the
// names that the list holds ("-": standard input). False when a name could
// not be had or each returned false; a cause of its own is told only when
// before returns true. A list's name is refused, with its line (for a list
// ended by NUL, its number), where it is empty, longer than
// kLongestListedName, holds a NUL (in a list of lines), or is "-" in a list
// read from standard input.
bool ForEachReport(const Sources& sources, Inputs& inputs,
                   const ReportVisitor& visitor);

#endif
