// SPDX-License-Identifier: MIT
// The lines of the report, as the program writes them and the report reader
// reads them back.
#ifndef PRIORITY_TRACE_REPORT_LINES_H
#define PRIORITY_TRACE_REPORT_LINES_H

// Both the listing and the tally lines start "thread[%d] with priority %s".
#define LINE_THREAD "thread["
#define LINE_WITH_PRIORITY "] with priority "
#define LINE_RUNS " runs "

// One line per run log entry: the worker's index and level.
#define LISTING_LINE_FORMAT LINE_THREAD "%d" LINE_WITH_PRIORITY "%s\n"
// 32 asterisks, then an empty line.
#define SEPARATOR_LINE "********************************"
#define SEPARATOR_TEXT SEPARATOR_LINE "\n\n"
// One line per worker: how many entries it made.
#define TALLY_LINE_FORMAT \
  LINE_THREAD "%d" LINE_WITH_PRIORITY "%s" LINE_RUNS "%d\n"

#endif
