// SPDX-License-Identifier: MIT
// Reading the reports that trace-plot is given.
#ifndef PRIORITY_TRACE_PLOT_INPUT_H
#define PRIORITY_TRACE_PLOT_INPUT_H

#include <cstddef>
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

// While many reports are read: once reading has taken two seconds, and only
// when standard error is a terminal, a line there that says how many have
// been read ("reports 412 of 10000"), rewritten in place between reports and
// cleared at the end or before a fault is told. Nothing in a pipe or a file.
class ReadingProgress {
 public:
  explicit ReadingProgress(std::size_t total);
  ~ReadingProgress();
  ReadingProgress(const ReadingProgress&) = delete;
  ReadingProgress& operator=(const ReadingProgress&) = delete;

  void Read(std::size_t done);  // done of the total read so far
  void Clear();

 private:
  std::size_t total_;
  bool terminal_;
  double start_;
  double shownAt_ = -1;
  std::size_t shownLength_ = 0;
};

// The name a report goes by in messages and pictures.
std::string ReportName(const std::string& path);

#endif
