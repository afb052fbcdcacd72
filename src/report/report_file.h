// SPDX-License-Identifier: MIT
// A report read straight from a descriptor, as it arrives: as the program
// printed it, or kept compressed (gzip), told by its first bytes.
#ifndef PRIORITY_TRACE_REPORT_REPORT_FILE_H
#define PRIORITY_TRACE_REPORT_REPORT_FILE_H

#include <string>

#include "report/report_parser.h"

// Whether a report compressed with gzip is decompressed as it is read, or
// read as the bytes it is (and so refused as no report): the lab reads the
// program's own output, which is never compressed.
enum class Compressed { kRead, kRefuse };

struct ReportFileRead {
  bool read = false;    // the report was read whole and accepted
  ParseError error;     // the report's first fault, where it was refused
  int failure = 0;      // the errno of a read that failed, else 0
  std::string damaged;  // what was wrong with its compression, else ""
};

// Reads the report at fd's offset to its end with the strict reader, what
// has arrived as soon as it has (a fault is told once its line is there).
// With Compressed::kRead, bytes that begin as gzip are decompressed first,
// never to more than any report holds (LongestReportBytes), so a stream
// that would decompress to far more is refused once it passes that, not
// followed. A failed read is told as such, before a damaged compression,
// before the report's own fault (ReportReadFault).
ReportFileRead ReadReportFrom(int fd, Report& report,
                              Compressed compressed = Compressed::kRead);

// Why a read did not give a report, after the file's name: ": CAUSE" for a
// failed read or a damaged compression, ":LINE: FAULT" for the report's
// fault; "" for a report read.
std::string ReportReadFault(const ReportFileRead& read);

#endif
