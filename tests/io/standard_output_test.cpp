// SPDX-License-Identifier: MIT
// The last check of standard output: a lost write is a failure told with its
// own cause, never an earlier one's.
#include "io/standard_output.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "case_name.h"
#include "folder.h"
#include "forked.h"
#include "read_file.h"

namespace {

// Longer than stdio's buffer: written in part before the last flush.
const std::string kLong(10000, 'x');

enum class Where { kFile, kFull, kPipeWithoutReader };

struct FlushCase {
  const char* name;
  Where where;
  std::string text;
  bool printAll;       // PrintAllOf(text), else printf then the check
  int staleErrno;      // set before the check, as an earlier call left it
  bool failedEarlier;  // a write to a full disk failed before the text
  bool closedAtStart;
  bool flushed;
  std::string told;
};

void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }

class Flush : public ::testing::TestWithParam<FlushCase> {};

TEST_P(Flush, FailsWithTheCauseOfTheWriteThatFailed) {
  const FlushCase& c = GetParam();
  Folder folder;
  const std::string path = folder / "out";
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int full = open("/dev/full", O_WRONLY);
  int pipeFds[2];
  ASSERT_GE(file, 0);
  ASSERT_GE(full, 0);
  ASSERT_EQ(pipe(pipeFds), 0);
  close(pipeFds[0]);
  const int out = c.where == Where::kFile   ? file
                  : c.where == Where::kFull ? full
                                            : pipeFds[1];
  const Forked run = RunForked(
      [&] {
        signal(SIGPIPE, SIG_IGN);
        SetProgramName("tool");
        if (c.failedEarlier) {
          // The stream keeps the error of a write that failed, and errno
          // that write's cause, after the output moves on.
          const int saved = dup(STDOUT_FILENO);
          dup2(full, STDOUT_FILENO);
          fputs(kLong.c_str(), stdout);
          dup2(saved, STDOUT_FILENO);
        }
        bool flushed;
        if (c.printAll) {
          errno = c.staleErrno;
          flushed = PrintAllOf(c.text);
        } else {
          fputs(c.text.c_str(), stdout);
          errno = c.staleErrno;
          flushed = StandardOutputFlushed(c.closedAtStart);
        }
        return flushed ? 0 : 1;
      },
      out);
  close(file);
  close(full);
  close(pipeFds[1]);
  EXPECT_EQ(run.exitCode, c.flushed ? 0 : 1);
  EXPECT_EQ(run.err, c.told);
  if (c.where == Where::kFile && !c.closedAtStart && !c.failedEarlier) {
    EXPECT_EQ(ReadFile(path).substr(0, c.text.size()), c.text);
  }
}

const char kFullTold[] = "tool: write error: No space left on device\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Flush,
    ::testing::Values(
        FlushCase{"Whole", Where::kFile, "abc\n", false, ENOSPC, false, false,
                  true, ""},
        FlushCase{"WholePrinted", Where::kFile, kLong, true, ENOSPC, false,
                  false, true, ""},
        FlushCase{"FullDisk", Where::kFull, "abc\n", false, EACCES, false,
                  false, false, kFullTold},
        FlushCase{"FullDiskPrinted", Where::kFull, "abc\n", true, EACCES, false,
                  false, false, kFullTold},
        // Written in part by the text itself: its cause, not a guess.
        FlushCase{"LongerThanTheBufferPrinted", Where::kFull, kLong, true,
                  EACCES, false, false, false, kFullTold},
        FlushCase{"PipeWithoutReader", Where::kPipeWithoutReader, "abc\n",
                  false, 0, false, false, false,
                  "tool: write error: Broken pipe\n"},
        // The last flush wrote all it held; the stream had failed before,
        // and the cause left in errno is not that failure's: none is told.
        FlushCase{"StaleCauseNeverShown", Where::kFile, "abc\n", false, EPIPE,
                  true, false, false,
                  "tool: write error: the output was cut\n"},
        FlushCase{"ClosedAtStart", Where::kFile, "abc\n", false, 0, false, true,
                  false, "tool: write error: Bad file descriptor\n"}),
    CaseName());

// cli's --help and --version name the tool from its grammar.
TEST(FlushNamed, TellsTheNameGiven) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const Forked run = RunForked(
      [] {
        SetProgramName("other");
        return PrintAllOf("abc\n", "priority-lab") ? 0 : 1;
      },
      full);
  close(full);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "priority-lab: write error: No space left on device\n");
}

}  // namespace
