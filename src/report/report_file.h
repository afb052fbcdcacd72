// SPDX-License-Identifier: MIT
// A report read straight from a descriptor, as it arrives.
#ifndef PRIORITY_TRACE_REPORT_REPORT_FILE_H
#define PRIORITY_TRACE_REPORT_REPORT_FILE_H

#include "report/report_parser.h"

// Reads the report at fd's offset to its end with the strict reader, what
// has arrived as soon as it has (a fault is told once its line is there).
// False with the first fault in error, or with the errno of a read that
// failed in failure (0 otherwise): a failed read is told as such.
bool ReadReportFrom(int fd, Report& report, ParseError& error, int& failure);

#endif
