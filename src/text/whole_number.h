// SPDX-License-Identifier: MIT
// Whole numbers in text from outside (an option's value, a report's count, a
// table's field): digits and nothing else, never what only looks like one.
#ifndef PRIORITY_TRACE_TEXT_WHOLE_NUMBER_H
#define PRIORITY_TRACE_TEXT_WHOLE_NUMBER_H

#include <cstddef>
#include <cstdint>
#include <string_view>

// How a whole number may be written. Without leading zeros only "0" itself
// (and "-0") begins with one, as printf's %d writes a number.
struct WholeSyntax {
  bool minus = false;           // an optional '-' before the digits
  bool leadingZeros = false;    // "007" as well as "7"
  std::size_t mostDigits = 18;  // no more than 18: nothing read overflows
};

// The number text holds: an optional '-' where syntax allows one, then one
// to mostDigits digits and nothing else (no '+', no spaces, no base). False,
// value untouched, otherwise.
bool ParseWhole(std::string_view text, const WholeSyntax& syntax,
                std::int64_t& value);

// A number from least to most as an option gives it: an optional '-' and
// digits, leading zeros allowed, at most six of them (more than any of the
// tools' counts). False, value untouched, otherwise.
bool ParseWhole(std::string_view text, int least, int most, int& value);

#endif
