// SPDX-License-Identifier: MIT
// A write of the report that fails once, early, while the later ones and
// the last flush succeed: the run still fails, and says what the failure
// was, not what came after. strace makes the one write fail.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "folder.h"
#include "subprocess.h"

namespace {

struct OneOffCase {
  const char* name;
  const char* error;    // as strace names it
  const char* message;  // as strerror gives it
};

void PrintTo(const OneOffCase& c, std::ostream* os) { *os << c.name; }

class OneOffWriteFailure : public ::testing::TestWithParam<OneOffCase> {};

TEST_P(OneOffWriteFailure, IsToldByItsOwnCause) {
  if (RunProgram({"strace", "-V"}).exitCode != 0) {
    GTEST_SKIP() << "strace is not installed (Debian: strace)";
  }
  Folder folder;
  RunOptions toFile = UnderStrace();
  toFile.stdoutPath = folder / "report.txt";
  // The second write is the listing's second block.
  const RunResult run = RunProgram(
      {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
       std::string("inject=write:error=") + GetParam().error + ":when=2",
       PRIORITY_TRACE_PROGRAM},
      toFile);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, std::string("priority-trace: write error: ") +
                         GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Errors, OneOffWriteFailure,
    ::testing::Values(
        OneOffCase{"DiskFull", "ENOSPC", "No space left on device"},
        OneOffCase{"Interrupted", "EINTR", "Interrupted system call"},
        OneOffCase{"WouldBlock", "EAGAIN", "Resource temporarily unavailable"},
        OneOffCase{"InputOutput", "EIO", "Input/output error"}),
    CaseName());

}  // namespace
