// SPDX-License-Identifier: MIT
// What outside text becomes before a terminal or a field shows it.
#include "text/escape.h"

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
        EscapeCase{"LastScalarIsANoncharacter", "\xf4\x8f\xbf\xbf",
                   "\\u{10ffff}"},
        EscapeCase{"LastPrivateUseKept", "\xf4\x8f\xbf\xbd",
                   "\xf4\x8f\xbf\xbd"},
        // A literal escape and the byte it names must not look alike.
        EscapeCase{"LiteralEscapeAndRealByte", "\\x1b[31m \x1b[31m",
                   "\\\\x1b[31m \\x1b[31m"},
        EscapeCase{"LiteralCodePointEscape", "\\u{202e}", "\\\\u{202e}"},
        EscapeCase{"RightToLeftOverrideInAName",
                   "x\xe2\x80\xae"
                   "exe.txt",
                   "x\\u{202e}exe.txt"},
        EscapeCase{"BidirectionalControls",
                   "\xd8\x9c \xe2\x80\x8e \xe2\x80\x8f \xe2\x80\xaa "
                   "\xe2\x80\xad \xe2\x81\xa6 \xe2\x81\xa9",
                   "\\u{61c} \\u{200e} \\u{200f} \\u{202a} \\u{202d} "
                   "\\u{2066} \\u{2069}"},
        EscapeCase{"LineAndParagraphSeparators",
                   "a\xe2\x80\xa8"
                   "b\xe2\x80\xa9",
                   "a\\u{2028}b\\u{2029}"},
        EscapeCase{"ZeroWidthAndFormat",
                   "\xe2\x80\x8b\xe2\x80\x8c\xe2\x80\x8d\xe2\x81\xa0"
                   "\xe2\x81\xa4\xef\xbb\xbf\xc2\xad",
                   "\\u{200b}\\u{200c}\\u{200d}\\u{2060}\\u{2064}\\u{feff}"
                   "\\u{ad}"},
        EscapeCase{"TagCharacter", "\xf3\xa0\x80\x81", "\\u{e0001}"},
        EscapeCase{"Noncharacters",
                   "\xef\xb7\x90\xef\xb7\xaf\xef\xbf\xbe\xef\xbf\xbf"
                   "\xf0\x9f\xbf\xbe",
                   "\\u{fdd0}\\u{fdef}\\u{fffe}\\u{ffff}\\u{1fffe}"},
        EscapeCase{"NeighboursKept",
                   "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xef\xb7\x8f"
                   "\xef\xb7\xb0\xef\xbf\xbd",
                   "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xef\xb7\x8f"
                   "\xef\xb7\xb0\xef\xbf\xbd"}),
    CaseName());

// A line from outside is shown up to a bound and marked where it was cut.
TEST(EscapeBound, CutsAfterTheBoundAndMarksTheCut) {
  EXPECT_EQ(EscapeText("abcdef", 3), "abc...");
  EXPECT_EQ(EscapeText("abc", 3), "abc");
  EXPECT_EQ(EscapeText("a\x1b"
                       "bc",
                       2),
            "a\\x1b...");
}

}  // namespace
