// SPDX-License-Identifier: MIT
// Standard output for the report: buffered in large blocks, and checked once
// at the end.
#ifndef PRIORITY_TRACE_OUTPUT_H
#define PRIORITY_TRACE_OUTPUT_H

// Large enough that a full report costs a few dozen writes, not 65535.
#define OUTPUT_BUFFER_SIZE (64 * 1024)

// Before anything is written to standard output.
void SetUpOutput(void);

// After each write to standard output: keeps the cause of its first failure,
// which later writes, and errno with them, would hide.
void NoteOutputFailure(void);

// Flushes standard output; the exit status: 0, or 1 with one line on
// standard error, naming the first failure's cause, when any write failed.
int FinishOutput(void);

#endif
