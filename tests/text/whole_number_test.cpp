// SPDX-License-Identifier: MIT
// Whole numbers from outside: taken within their bounds and as their syntax
// writes them, and nothing that only looks like one.
#include "text/whole_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A number from 1 to 10000 (or -20 to 19), and nothing that only looks like
// one: -1 where it is refused.
TEST(WholeNumbers, AreTakenWithinTheirBoundsAndNothingElse) {
  const struct {
    const char* text;
    int least, most;
    int value;
  } cases[] = {
      {"5", 1, 10000, 5},      {"10000", 1, 10000, 10000},
      {"10001", 1, 10000, -1}, {"0", 1, 10000, -1},
      {"-20", -20, 19, -20},   {"-21", -20, 19, -1},
      {"007", 1, 10000, 7},    {"+5", 1, 10000, -1},
      {" 5", 1, 10000, -1},    {"5 ", 1, 10000, -1},
      {"\t5", 1, 10000, -1},   {"5x", 1, 10000, -1},
      {"", 1, 10000, -1},      {"-", -20, 19, -1},
      {"--5", -20, 19, -1},    {"9999999999999999999", 1, 10000, -1},
      {"0x10", 1, 10000, -1},  {"1e3", 1, 10000, -1},
  };
  for (const auto& c : cases) {
    int value = -1;
    const bool taken = ParseWhole(c.text, c.least, c.most, value);
    EXPECT_EQ(taken, c.value != -1) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

// The syntax of a count as %d prints it (a report's tally), of a signed
// value of a table, and of digits that may begin with zeros: -1 where
// refused, the value left as it was.
TEST(WholeNumbers, FollowTheirSyntax) {
  const WholeSyntax kPrinted = {false, false, 5};
  const WholeSyntax kSigned = {true, false, 3};
  const WholeSyntax kZeros = {false, true, 4};
  const WholeSyntax kMost = {false, false, 99};
  const struct {
    const char* text;
    WholeSyntax syntax;
    std::int64_t value;
  } cases[] = {
      {"0", kPrinted, 0},
      {"65535", kPrinted, 65535},
      {"99999", kPrinted, 99999},
      {"100000", kPrinted, -1},  // six digits
      {"007", kPrinted, -1},     // as %d never prints it
      {"00", kPrinted, -1},
      {"-5", kPrinted, -1},  // no sign
      {"+5", kPrinted, -1},
      {"", kPrinted, -1},
      {"5\r", kPrinted, -1},
      {"1 2", kPrinted, -1},
      {"-20", kSigned, -20},
      {"-0", kSigned, 0},
      {"-", kSigned, -1},
      {"-05", kSigned, -1},
      {"--5", kSigned, -1},
      {"1000", kSigned, -1},  // four digits
      {"-999", kSigned, -999},
      {"0007", kZeros, 7},
      {"0000", kZeros, 0},
      {"00007", kZeros, -1},  // five digits
      {"-7", kZeros, -1},
      // No more than 18 digits, whatever is asked: nothing overflows.
      {"999999999999999999", kMost, 999999999999999999},
      {"9999999999999999999", kMost, -1},
  };
  for (const auto& c : cases) {
    std::int64_t value = -1;
    const bool taken = ParseWhole(c.text, c.syntax, value);
    EXPECT_EQ(taken, c.value != -1) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

}  // namespace
