// SPDX-License-Identifier: MIT
// What outside text becomes before a terminal or a field shows it.
#include "report/escape.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_name.h"

namespace {

struct EscapeCase {
  std::string name;
  std::string text;
  std::string shown;
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, ShowsWhatCannotSteerATerminal) {
  EXPECT_EQ(EscapeText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Escape,
    ::testing::Values(
        EscapeCase{"PlainAscii", "run 1.txt", "run 1.txt"},
        EscapeCase{"FieldBreakers", "a\tb\nc\rd\\e", "a\\tb\\nc\\rd\\\\e"},
        EscapeCase{"TitleSequence", "\x1b]0;PWNED\x07.txt",
                   "\\x1b]0;PWNED\\x07.txt"},
        EscapeCase{"NulAndUnitSeparator", std::string("a\0b\x1f", 4),
                   "a\\x00b\\x1f"},
        EscapeCase{"Delete", "a\x7f", "a\\x7f"},
        EscapeCase{"Utf8Kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                   "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        EscapeCase{"C1Controls",
                   "\xc2\x9b"
                   "2J \xc2\x85",
                   "\\xc2\\x9b2J \\xc2\\x85"},
        EscapeCase{"FirstAfterC1", "\xc2\xa0", "\xc2\xa0"},
        EscapeCase{"LoneByte", "r\xff.txt", "r\\xff.txt"},
        EscapeCase{"CutSequence", "\xe2\x82", "\\xe2\\x82"},
        EscapeCase{"Overlong", "\xc0\xaf \xe0\x80\xaf",
                   "\\xc0\\xaf \\xe0\\x80\\xaf"},
        EscapeCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        EscapeCase{"BeyondUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        EscapeCase{"LastCodePoint", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"}),
    CaseName());

}  // namespace
