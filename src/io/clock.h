// SPDX-License-Identifier: MIT
// The clock the tools time themselves by, which no change of the time of
// day moves, and the time of day as their records and pages give it: in
// UTC, so that machines in other zones agree.
#ifndef PRIORITY_TRACE_IO_CLOCK_H
#define PRIORITY_TRACE_IO_CLOCK_H

#include <time.h>

#include <string>

// Seconds on the monotonic clock, from an unspecified start.
double MonotonicSeconds();

// A time in UTC as ISO 8601, "2026-12-20T21:25:52Z" ("" where it cannot be
// told); by default now.
std::string UtcText(time_t when = time(nullptr));

// A span of seconds as minutes and seconds, "3:05", as progress tells it.
std::string MinutesAndSeconds(double seconds);

#endif
