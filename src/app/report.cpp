// SPDX-License-Identifier: MIT
#include "app/report.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "app/output.h"
#include "app/priority_classes.h"
#include "app/report_lines.h"

// Longer than any listing line.
#define LISTING_LINE_SIZE 64
// The listing goes out in blocks of this size, past the stdio buffer: large
// blocks cost little more than the raw write of the bytes, small ones nearly
// twice as much (docs/performance.md).
#define LISTING_BLOCK_SIZE (1024 * 1024)

// The listing is 65535 lines, but only seven different ones: each is
// formatted once, and the listing is then copied together from them, which
// is several times cheaper than a printf per line (docs/performance.md).
// main's run counters are tallied here, entry by entry as the listing goes,
// not counted apart: the tally is what the listing showed.
static void PrintListing(int32_t runCounts[WORKER_COUNT]) {
  static char lines[WORKER_COUNT][LISTING_LINE_SIZE];
  int lengths[WORKER_COUNT];
  for (int i = 0; i < WORKER_COUNT; ++i) {
    lengths[i] = snprintf(lines[i], LISTING_LINE_SIZE, LISTING_LINE_FORMAT, i,
                          PriorityNames[i]);
  }

  static char block[LISTING_BLOCK_SIZE];
  size_t used = 0;
  // No worker is left, so the log is read without its lock.
  for (int32_t pos = 0; pos < LogCount; ++pos) {
    const int e = LogEntries[pos];
    ++runCounts[e];
    if (used + LISTING_LINE_SIZE > sizeof block) {
      fwrite(block, 1, used, stdout);
      NoteOutputFailure();
      used = 0;
    }
    // A copy of fixed size is a few moves; only the line's length counts.
    memcpy(block + used, lines[e], LISTING_LINE_SIZE);
    used += (size_t)lengths[e];
  }
  fwrite(block, 1, used, stdout);
  NoteOutputFailure();
}

void PrintReport(int32_t runCounts[WORKER_COUNT]) {
  PrintListing(runCounts);

  printf(SEPARATOR_TEXT);
  NoteOutputFailure();

  for (int i = 0; i < WORKER_COUNT; ++i) {
    printf(TALLY_LINE_FORMAT, i, PriorityNames[i], (int)runCounts[i]);
    NoteOutputFailure();
  }

  // A failed opening gives a null handle, and the query on it gives 0.
  HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  const char* name = PriorityClassName(GetPriorityClass(process));
  if (name != NULL) {
    printf("%s", name);
    NoteOutputFailure();
  }
}
