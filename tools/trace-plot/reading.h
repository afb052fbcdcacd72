// SPDX-License-Identifier: MIT
// Reading many reports, several at once where that pays, each giving what it
// contributes in the order they were named.
#ifndef PRIORITY_TRACE_PLOT_READING_H
#define PRIORITY_TRACE_PLOT_READING_H

#include <cstdint>
#include <functional>
#include <string>

#include "input.h"
#include "output.h"
#include "report/report_parser.h"

// What one report gives: bytes for the mode to keep, and a figure.
struct Contribution {
  std::string bytes;
  std::int64_t greatest = 0;
};

// Made from each report where it was read (on any thread).
using Contribute = std::function<void(const std::string& path,
                                      const Report& report, Contribution& out)>;
// Given each contribution in the order the reports were named (on the
// calling thread); false (told) stops the reading. Where it throws
// std::bad_alloc it leaves everything as it was: it may be given the same
// contribution again once other threads have given their memory back.
using Take = std::function<bool(const std::string& path, Contribution& in)>;

// Reads every report of sources, adding each input to inputs in order. The
// first fault in that order is told, and no later one; false then. Regular
// files are read on other threads, up to a few at once, only once there is
// more than one, and fewer ahead where descriptors are short; a pipe, a
// terminal or standard input on this one, in turn, the other threads ended
// first. Where memory runs short beside other threads they are ended, and
// what they left is read here alone; out of memory then is thrown here as
// std::bad_alloc.
bool ReadReports(const Sources& sources, Inputs& inputs,
                 const Contribute& contribute, const Take& take);

#endif
