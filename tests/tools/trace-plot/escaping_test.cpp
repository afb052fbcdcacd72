// SPDX-License-Identifier: MIT
// Names from outside as trace-plot shows them: escaped in --stats' columns
// and in every message, so that none can forge a row or steer a terminal,
// and a well-formed picture whatever their bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "read_file.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

// Names with tabs and line breaks cannot shift the columns or forge rows.
TEST(Stats, NamesAreEscapedSoThatEveryRowKeepsItsFields) {
  Folder folder;
  const std::string name = "a\tb\nc\\d\re.txt";
  Write(folder / name, ReadFile(kGood));
  const RunResult run =
      RunProgram({TRACE_PLOT, "--stats", folder / name, kGood});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream rows(run.out);
  std::string row;
  int count = 0;
  while (std::getline(rows, row)) {
    int tabs = 0;
    for (char c : row) tabs += c == '\t';
    EXPECT_EQ(tabs, 9) << row;
    if (count >= 1 && count <= 7) {
      EXPECT_EQ(row.rfind(folder.path() + "/a\\tb\\nc\\\\d\\re.txt\t", 0), 0u)
          << row;
    }
    ++count;
  }
  EXPECT_EQ(count, 1 + 7 + 7);
}

// A name from outside, as --stats' report column and every message that
// names it show it.
struct ShownName {
  const char* name;
  std::string file;
  std::string shown;
};

void PrintTo(const ShownName& c, std::ostream* os) { *os << c.name; }

class NameFromOutside : public ::testing::TestWithParam<ShownName> {};

TEST_P(NameFromOutside, IsEscapedInStatsAndInEveryMessage) {
  Folder folder;
  const std::string path = folder / GetParam().file;
  const std::string shown = folder.path() + "/" + GetParam().shown;
  Write(path, ReadFile(kGood));

  const RunResult stats = RunProgram({TRACE_PLOT, "--stats", path});
  ASSERT_EQ(stats.exitCode, 0) << stats.err;
  std::istringstream rows(stats.out);
  std::string row;
  std::getline(rows, row);  // the header
  int count = 0;
  while (std::getline(rows, row)) {
    EXPECT_EQ(row.rfind(shown + "\t", 0), 0u) << row;
    ++count;
  }
  EXPECT_EQ(count, 7);

  const RunResult clash = RunProgram({TRACE_PLOT, path, "-o", path});
  EXPECT_EQ(clash.err, "trace-plot: " + shown +
                           " is also the picture's file, " + shown +
                           "; the picture would replace it\n");
  const RunResult toStandardOutput = RunProgram(
      {"sh", "-c", "exec \"$0\" --summary \"$1\" 1<>\"$1\"", TRACE_PLOT, path});
  EXPECT_EQ(toStandardOutput.err, "trace-plot: " + shown +
                                      " is also standard output; what is "
                                      "written there would replace it\n");

  Write(path, "junk\n");
  const RunResult refused = RunProgram({TRACE_PLOT, "--summary", path});
  EXPECT_EQ(refused.err, "trace-plot: " + shown +
                             ":1: expected a line starting \"thread[\", got "
                             "\"junk\"\n");

  const RunResult noFolder =
      RunProgram({TRACE_PLOT, kGood, "-o", path + "/out.svg"});
  EXPECT_EQ(noFolder.err,
            "trace-plot: " + shown + "/out.svg: Not a directory\n");

  unlink(path.c_str());
  mkdir(path.c_str(), 0755);
  const RunResult folderRead = RunProgram({TRACE_PLOT, "--summary", path});
  EXPECT_EQ(folderRead.err,
            "trace-plot: " + shown + ": no report in this folder\n");
  const RunResult folderWritten = RunProgram({TRACE_PLOT, kGood, "-o", path});
  EXPECT_EQ(folderWritten.err, "trace-plot: " + shown + ": Is a directory\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameFromOutside,
    ::testing::Values(
        ShownName{"TitleSequence", "\x1b]0;PWNED\x07.txt",
                  "\\x1b]0;PWNED\\x07.txt"},
        ShownName{"ClearScreenAndAStrayByte", "r\x1b[2J\xff.txt",
                  "r\\x1b[2J\\xff.txt"},
        ShownName{"Delete", "a\x7f.txt", "a\\x7f.txt"},
        ShownName{"C1Control",
                  "\xc2\x9b"
                  "2J.txt",
                  "\\xc2\\x9b2J.txt"},
        ShownName{"LineBreakAndTab", "a\nb\tc.txt", "a\\nb\\tc.txt"},
        ShownName{"Utf8StaysAsItIs", "caf\xc3\xa9.txt", "caf\xc3\xa9.txt"}),
    CaseName());

// Names that are no UTF-8, or no characters XML allows, still make a
// well-formed picture.
TEST(Picture, NamesThatAreNoUtf8MakeAWellFormedPicture) {
  Folder folder;
  std::vector<std::string> args = {TRACE_PLOT};
  for (const char* bytes : {"\xf8\x80\x80", "\xe0\x80\xbc", "\xed\xa0\x80",
                            "\xef\xbf\xbf", "\xf4\x90\x80\x80", "\x1b[31m"}) {
    const std::string path = folder / (std::string("r-") + bytes + ".txt");
    Write(path, ReadFile(kGood));
    args.push_back(path);
  }
  args.push_back("-o");
  args.push_back(folder / "out.svg");
  const RunResult run = RunProgram(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const RunResult lint = RunProgram({"xmllint", "--noout", folder / "out.svg"});
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  EXPECT_NE(ReadFile(folder / "out.svg").find("r-\xef\xbf\xbd"),
            std::string::npos);
}

}  // namespace
