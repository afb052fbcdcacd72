// SPDX-License-Identifier: MIT
// Reading the reports that trace-plot is given.
#ifndef PRIORITY_TRACE_PLOT_INPUT_H
#define PRIORITY_TRACE_PLOT_INPUT_H

#include <string>

#include "model/model.h"
#include "output.h"
#include "report/report_parser.h"

// Reads one report from path, or from standard input for "-", and tells in
// identity what was opened. A fault is told on standard error: the file and
// line of a refusal, or the cause of a failure to read.
bool ReadReport(const std::string& path, Report& report,
                InputIdentity& identity);

// Reads a model, priority-levels --tsv's table, likewise.
bool ReadModel(const std::string& path, Model& model, InputIdentity& identity);

// The name a report goes by in messages and pictures.
std::string ReportName(const std::string& path);

#endif
