// SPDX-License-Identifier: MIT
// The words the lab's outputs are written in: "-" for nothing, yes and no,
// a level's name by rank, a count and a figure.
#ifndef PRIORITY_LAB_RESULTS_WORDS_H
#define PRIORITY_LAB_RESULTS_WORDS_H

#include <cstdint>
#include <string>

// A field or figure that has no value.
inline constexpr char kNone[] = "-";

inline const char* YesNo(bool yes) { return yes ? "yes" : "no"; }

// A level's short name by rank (IDLE first).
const char* RankName(int rank);

std::string Count(std::int64_t value);

// value as format (one double conversion) prints it.
std::string Format(const char* format, double value);

#endif
