// SPDX-License-Identifier: MIT
// Reading the reports that trace-plot is given.
#ifndef PRIORITY_TRACE_PLOT_INPUT_H
#define PRIORITY_TRACE_PLOT_INPUT_H

#include <functional>
#include <string>
#include <vector>

#include "io/owned_fd.h"
#include "model/model.h"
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

// Reads a model, priority-levels --tsv's table, and adds it to inputs; a
// fault is told on standard error: the file and line of a refusal, or the
// cause of a failure to read.
bool ReadModel(const std::string& path, Model& model, Inputs& inputs);

// Each report's name in turn, given to each until it returns false: the
// names as given, a folder's files (in the order of their names, and of the
// folders in it, links to folders not followed), and after them the names
// that filesFrom holds ("-": standard input), one a line. False when a name
// could not be had or each returned false; a cause of its own is told only
// when before (which ends what came before) returns true.
bool ForEachReport(const std::vector<std::string>& names,
                   const std::string& filesFrom, Inputs& inputs,
                   const std::function<bool(const std::string&)>& each,
                   const std::function<bool()>& before);

// The name a report goes by in messages and pictures.
std::string ReportName(const std::string& path);

#endif
