// SPDX-License-Identifier: MIT
// The writers' words for figures: a count, a figure in a printf format, a
// text padded to its column, and rose strictly as "k/n low-high%".
#ifndef PRIORITY_LAB_EXPORT_CELLS_H
#define PRIORITY_LAB_EXPORT_CELLS_H

#include <cstdint>
#include <string>

#include "stats/stats.h"

std::string Count(std::int64_t value);

// value as format (one double conversion) prints it.
std::string Format(const char* format, double value);

// text with spaces to width, before it (right) or after; a longer one as
// it is.
std::string Padded(const std::string& text, std::size_t width, bool right);

// As "12/15 55-93%": rose of read with its Wilson interval in whole per
// cent, low rounded down and high up, so that the printed interval holds
// the computed one; no interval where none was read.
std::string RoseText(std::int64_t rose, std::int64_t read);

// An interval as two tab-separated fields in format, "-\t-" for none.
std::string IntervalFields(const Interval& interval, const char* format);

#endif
