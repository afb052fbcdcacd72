// SPDX-License-Identifier: MIT
// How trace-plot names its inputs and outputs: in pictures and tables, and
// in messages.
#ifndef PRIORITY_TRACE_PLOT_NAMES_H
#define PRIORITY_TRACE_PLOT_NAMES_H

#include <cstddef>
#include <string>

// The name a report goes by in messages and pictures: "standard input" for
// "-", else the name as given.
std::string ReportName(const std::string& path);

// A file's name as a message shows it, escaped; a name longer than any
// path a file can be opened by (PATH_MAX) is cut, so that a name that is no
// file's cannot fill the terminal.
std::string EscapedName(const std::string& name);

// A report's or a list's name as a message shows it (ReportName, escaped).
std::string ShownName(const std::string& path);

#endif
