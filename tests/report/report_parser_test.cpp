// SPDX-License-Identifier: MIT
// The report reader against small handmade reports, good and bad.
#include "report/report_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "case_name.h"
#include "levels_oracle.h"
#include "line_ends.h"
#include "report_oracle.h"

namespace {

// A well-formed report of these entries, with messages and a class.
std::string Make(const std::string& entries, int messages = 0,
                 const std::string& className = "NORMAL_PRIORITY_CLASS") {
  return OracleReport(entries, messages, className);
}

std::string Replace(std::string text, const std::string& from,
                    const std::string& to) {
  const size_t at = from.empty() ? std::string::npos : text.find(from);
  EXPECT_NE(at, std::string::npos) << "not found: \"" << from << "\"";
  if (at == std::string::npos) return text;
  return text.replace(at, from.size(), to);
}

struct GoodCase {
  const char* name;
  std::string text;
  size_t entries;
  int messages;
  const char* className;
};

void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

class GoodReports : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodReports, AreRead) {
  Report report;
  ParseError error;
  ASSERT_TRUE(ParseReport(GetParam().text, report, error))
      << error.line << ": " << error.message;
  EXPECT_EQ(report.entries.size(), GetParam().entries);
  EXPECT_EQ(report.refusalMessages, GetParam().messages);
  EXPECT_EQ(report.className, GetParam().className);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GoodReports,
    ::testing::Values(
        GoodCase{"EmptyLog", Make(""), 0, 0, "NORMAL_PRIORITY_CLASS"},
        GoodCase{"AFewEntries", Make("6620135"), 7, 0, "NORMAL_PRIORITY_CLASS"},
        GoodCase{"BoostMessages", Make("55", 2, "HIGH_PRIORITY_CLASS"), 2, 2,
                 "HIGH_PRIORITY_CLASS"},
        GoodCase{"NoClass", Make("0", 0, ""), 1, 0, ""},
        GoodCase{"FullLog", Make(std::string(65535, '3')), 65535, 0,
                 "NORMAL_PRIORITY_CLASS"}),
    CaseName());

TEST(GoodReports, TalliesAndEntriesAreKept) {
  Report report;
  ParseError error;
  ASSERT_TRUE(ParseReport(Make("6602"), report, error));
  EXPECT_EQ(report.entries, (std::vector<std::uint8_t>{6, 6, 0, 2}));
  EXPECT_EQ(report.tallies[6], 2);
  EXPECT_EQ(report.tallies[0], 1);
  EXPECT_EQ(report.tallies[2], 1);
  EXPECT_EQ(report.tallies[3], 0);
}

TEST(WindowsReports, AreReadAsTheirLfTwins) {
  for (const std::string& lf :
       {Make(""), Make("6620135"), Make("55", 2, "HIGH_PRIORITY_CLASS"),
        Make("0", 0, ""), Make(std::string(65535, '4'))}) {
    Report fromLf, fromCrLf;
    ParseError error;
    ASSERT_TRUE(ParseReport(lf, fromLf, error)) << error.message;
    ASSERT_TRUE(ParseReport(WithCrLf(lf), fromCrLf, error))
        << error.line << ": " << error.message;
    EXPECT_EQ(fromCrLf.entries, fromLf.entries);
    EXPECT_EQ(fromCrLf.tallies, fromLf.tallies);
    EXPECT_EQ(fromCrLf.refusalMessages, fromLf.refusalMessages);
    EXPECT_EQ(fromCrLf.className, fromLf.className);
    EXPECT_FALSE(fromLf.crLf);
    EXPECT_TRUE(fromCrLf.crLf);
  }
}

struct BadCase {
  const char* name;
  std::string text;
  size_t line;
  std::string message;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadReports : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadReports, AreRefusedWithTheirLine) {
  Report report;
  ParseError error;
  ASSERT_FALSE(ParseReport(GetParam().text, report, error));
  EXPECT_EQ(error.line, GetParam().line);
  EXPECT_EQ(error.message, GetParam().message);
}

const std::string kGood = Make("0123");
const std::string kGoodCrLf = WithCrLf(kGood);

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BadReports,
    ::testing::Values(
        BadCase{"EmptyFile", "", 1,
                "expected the listing or the separator, got the end"},
        BadCase{"CutInTheListing", kGood.substr(0, 60), 2,
                "expected a line break after \"thread[\""},
        BadCase{"CutInTheTally",
                kGood.substr(0, kGood.find(" runs 1\nthread[2]")), 8,
                "expected \" runs \" and a count, got \"\""},
        BadCase{
            "IndexAndNameDisagree",
            Replace(kGood, "thread[2] with priority THREAD_PRIORITY_HIGHEST\n",
                    "thread[2] with priority THREAD_PRIORITY_IDLE\n"),
            3,
            "level index 2 is THREAD_PRIORITY_IDLE, not "
            "THREAD_PRIORITY_HIGHEST"},
        BadCase{"IndexOutOfRange",
                Replace(kGood, "thread[3] with", "thread[7] with"), 4,
                "expected a level index 0 to 6 and \"] with priority \", got "
                "\"7] with priority THREAD_PRIORITY_IDLE\""},
        BadCase{"TallyDisagrees", Replace(kGood, "IDLE runs 1", "IDLE runs 2"),
                10, "thread[3] runs 2 by its tally but 1 by the listing"},
        BadCase{"TallyWithLeadingZero",
                Replace(kGood, "IDLE runs 1", "IDLE runs 01"), 10,
                "expected a count, got \"01\""},
        BadCase{
            "TalliesOutOfOrder",
            Replace(kGood, OracleTallyLine(0, 1) + "\n" + OracleTallyLine(1, 1),
                    OracleTallyLine(1, 1) + "\n" + OracleTallyLine(0, 1)),
            7, "expected the tally line of thread[0], got thread[1]"},
        BadCase{"MessageAfterTheListing",
                Replace(kGood, "thread[1] with",
                        kOracleRefusal + "\nthread[1] with"),
                2, "refusal message after the listing has begun"},
        BadCase{"NoEmptyLineAfterSeparator",
                Replace(kGood, "****\n\n", "****\n"), 6,
                "expected an empty line after the separator"},
        BadCase{"LineBreakAfterTheClass", kGood + "\n", 14,
                "expected a priority class name without a line break and "
                "nothing after it, got \"NORMAL_PRIORITY_CLASS\" and more"},
        BadCase{"JunkAfterTheClass", kGood + "\nx", 14,
                "expected a priority class name without a line break and "
                "nothing after it, got \"NORMAL_PRIORITY_CLASS\" and more"},
        BadCase{"UnknownClass", Make("", 0, "SLOW_PRIORITY_CLASS"), 10,
                "expected a priority class name without a line break and "
                "nothing after it, got \"SLOW_PRIORITY_CLASS\""},
        BadCase{"CrLfAmongLf", Replace(kGood, "HIGHEST\n", "HIGHEST\r\n"), 3,
                "line ends with CR LF, but the lines before it with LF"},
        BadCase{"LfAmongCrLf",
                Replace(kGoodCrLf, "IDLE runs 1\r\n", "IDLE runs 1\n"), 10,
                "line ends with LF, but the lines before it with CR LF"},
        BadCase{"LfEmptyLineAmongCrLf",
                Replace(kGoodCrLf, "****\r\n\r\n", "****\r\n\n"), 6,
                "line ends with LF, but the lines before it with CR LF"},
        BadCase{"MessageWithCrLfBeforeLf", kOracleRefusal + "\r\n" + kGood, 2,
                "line ends with LF, but the lines before it with CR LF"},
        BadCase{"CrAfterTheClass", kGoodCrLf + "\r", 14,
                "expected a priority class name without a line break and "
                "nothing after it, got \"NORMAL_PRIORITY_CLASS\\r\""},
        BadCase{"CrLfAfterTheClass", kGoodCrLf + "\r\n", 14,
                "expected a priority class name without a line break and "
                "nothing after it, got \"NORMAL_PRIORITY_CLASS\" and more"},
        BadCase{"LfAfterTheClassAmongCrLf", kGoodCrLf + "\n", 14,
                "line ends with LF, but the lines before it with CR LF"},
        BadCase{"NoLineBreakForAMegabyte", std::string(3 << 20, 'x'), 1,
                "expected a line break after \""
                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                "...\""},
        // Quoted whole up to 60 bytes, cut after them.
        BadCase{"SixtyBytesAreQuotedWhole", std::string(60, 'x'), 1,
                "expected a line break after \"" + std::string(60, 'x') + "\""},
        BadCase{
            "SixtyOneBytesAreCut", std::string(61, 'x'), 1,
            "expected a line break after \"" + std::string(60, 'x') + "...\""},
        BadCase{"BinaryBytes", std::string("thread[\x00\xff]\n", 11), 1,
                "expected a level index 0 to 6 and \"] with priority \", got "
                "\"\\x00\\xff]\""},
        // Another level's name of the same length, with a tally to match.
        BadCase{"AnotherNameOfTheSameLength",
                Replace(Replace(Make("04"), OracleListingLine(4) + "\n",
                                "thread[4] with priority "
                                "THREAD_PRIORITY_NORMAL\n"),
                        OracleTallyLine(4, 1),
                        "thread[4] with priority THREAD_PRIORITY_NORMAL "
                        "runs 1"),
                2,
                "level index 4 is THREAD_PRIORITY_NORMAL, not "
                "THREAD_PRIORITY_LOWEST"},
        // What a message quotes of the report is escaped and cut short.
        BadCase{"TerminalEscapesInAName",
                "thread[2] with priority \x1b[2J\x1b]0;owned\x07" +
                    std::string(4000, 'A') + "\n",
                1,
                "level index 2 is \\x1b[2J\\x1b]0;owned\\x07" +
                    std::string(46, 'A') + "..., not THREAD_PRIORITY_HIGHEST"},
        // A literal escape text is not taken for the byte, and a character
        // that reorders what a terminal shows is named, not obeyed.
        BadCase{"LiteralEscapeTextAndOverride",
                "thread[2] with priority \\x1b[31m\xe2\x80\xae"
                "caf\xc3\xa9\n",
                1,
                "level index 2 is \\\\x1b[31m\\u{202e}caf\xc3\xa9, not "
                "THREAD_PRIORITY_HIGHEST"},
        // One entry more than the log holds, with tallies that agree.
        BadCase{"OneListingLineMoreThanTheLogHolds", Make([] {
                  std::string entries;
                  for (int i = 0; i < 65536; ++i) entries += '0' + i % 7;
                  return entries;
                }()),
                65536, "more than 65535 listing lines"},
        // A worker prints the refusal message once at the most, and one
        // that printed it made no entries.
        BadCase{"MoreRefusalMessagesThanWorkers", Make("", 8), 8,
                "more refusal messages than the 7 workers"},
        BadCase{"MoreRefusalMessagesThanWorkersWithoutEntries", Make("0123", 4),
                8, "4 refusal messages, but 4 workers made entries"}),
    CaseName());

// A source that gives first bytes at the first read, then at most each at
// every read after: a pipe fed in pieces, the reader's block reused.
struct PiecesCase {
  const char* name;
  std::string text;
  std::size_t first;
  std::size_t each;
  bool good;
  std::string message;  // for one that is not
};

void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

class ReadInPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(ReadInPieces, IsReadAsIfWhole) {
  const PiecesCase& c = GetParam();
  std::size_t at = 0;
  const ReportSource source = [&](char* data, std::size_t size) -> long {
    std::size_t given = std::min(at == 0 ? c.first : c.each, size);
    given = std::min(given, c.text.size() - at);
    std::memcpy(data, c.text.data() + at, given);
    at += given;
    return static_cast<long>(given);
  };
  Report whole;
  ParseError wholeError;
  const bool wholeParsed = ParseReport(c.text, whole, wholeError);
  Report report;
  ParseError error;
  ASSERT_EQ(ParseReport(source, report, error), c.good)
      << error.line << ": " << error.message;
  ASSERT_EQ(wholeParsed, c.good);
  if (c.good) {
    EXPECT_EQ(report.entries, whole.entries);
    EXPECT_EQ(report.tallies, whole.tallies);
  } else {
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.line, wholeError.line);
  }
}

// One listing line's length, of level index 0.
const std::size_t kLine = OracleListingLine(0).size() + 1;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadInPieces,
    ::testing::Values(
        // Whole lines first, then a line and a half at a time: what lies
        // past a cut line in the block is what an earlier read left there,
        // the same line's end.
        PiecesCase{"ALineAndAHalfAfterWholeLines", Make(std::string(40, '0')),
                   4 * kLine, kLine * 3 / 2, true, ""},
        PiecesCase{"ALineAndAHalfFromTheStart", Make(std::string(40, '0')),
                   kLine * 3 / 2, kLine * 3 / 2, true, ""},
        PiecesCase{"AByteAtATime", Make("0123456012"), 1, 1, true, ""},
        // Whole lines, then pieces each cut just before a line break: the
        // byte past each piece in the block is the line break that the
        // first read left there, and no end of the piece's last line.
        PiecesCase{"CutJustBeforeALineBreakLeftInTheBlock",
                   Make(std::string(40, '0')), 4 * kLine, 2 * kLine - 1, true,
                   ""},
        // The cut line's own end differs from the one left in the block.
        PiecesCase{"ACutLineEndingOtherwise",
                   [] {
                     // The sixth line, cut after its first half at the
                     // second read, ends in X.
                     std::string text = Make(std::string(40, '0'));
                     text[6 * kLine - 2] = 'X';
                     return text;
                   }(),
                   4 * kLine, kLine * 3 / 2, false,
                   "level index 0 is THREAD_PRIORITY_ABOVE_NORMAX, not "
                   "THREAD_PRIORITY_ABOVE_NORMAL"}),
    CaseName());

TEST(GoodReports, AsManyRefusalMessagesAsWorkersWithoutEntriesAreRead) {
  Report report;
  ParseError error;
  ASSERT_TRUE(ParseReport(Make("", 7), report, error)) << error.message;
  EXPECT_EQ(report.refusalMessages, 7);
  ASSERT_TRUE(ParseReport(Make("0011", 5), report, error)) << error.message;
  EXPECT_EQ(report.refusalMessages, 5);
}

}  // namespace

namespace {

// The bound every reader of a compressed report holds it to: the longest
// report there can be is within it, and it is not loose by more than the
// refusal messages a full log leaves no room for.
TEST(LongestReport, HoldsTheLongestReportAndLittleMore) {
  std::size_t longest = 0;
  int worker = 0;
  for (int i = 0; i < kLevels; ++i) {
    if (OracleListingLine(i).size() > longest) {
      longest = OracleListingLine(i).size();
      worker = i;
    }
  }
  // A full log of the longest line, CR LF ended, its tally of five digits.
  const std::string full =
      WithCrLf(OracleReport(std::string(65535, static_cast<char>('0' + worker)),
                            0, "BELOW_NORMAL_PRIORITY_CLASS"));
  Report report;
  ParseError error;
  ASSERT_TRUE(ParseReport(full, report, error)) << error.message;
  EXPECT_LE(full.size(), LongestReportBytes());
  // What a full log leaves out: the refusal messages, and in the tallies
  // the shorter names and the counts of fewer digits.
  std::size_t slack = kLevels * (kOracleRefusal.size() + 2);
  for (int i = 0; i < kLevels; ++i) {
    slack += longest - OracleListingLine(i).size() + 4;
  }
  EXPECT_LE(LongestReportBytes() - full.size(), slack) << full.size();
  // One line more is no report.
  EXPECT_FALSE(ParseReport(
      WithCrLf(OracleReport(std::string(65536, '0' + worker))), report, error));
}

}  // namespace
