// SPDX-License-Identifier: MIT
// Every message begins with the program's name, set once, and ends its line.
#include "io/messages.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_name.h"
#include "forked.h"

namespace {

struct MessageCase {
  const char* name;
  const char* program;  // nullptr: never set
  std::string what;
  int error;  // 0: a message without the system's words
  std::string told;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class Message : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Message, IsNamedAndALineOfItsOwn) {
  const MessageCase& c = GetParam();
  const Forked run = RunForked([&c] {
    if (c.program != nullptr) SetProgramName(c.program);
    if (c.error != 0) {
      Complain(c.what, c.error);
    } else {
      Complain(c.what);
    }
    return 0;
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, c.told);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Message,
    ::testing::Values(
        MessageCase{"Plain", "trace-plot", "no report to read", 0,
                    "trace-plot: no report to read\n"},
        MessageCase{"WithTheSystemsWords", "trace-plot", "a.txt", ENOENT,
                    "trace-plot: a.txt: No such file or directory\n"},
        MessageCase{"WriteError", "priority-levels", "write error", ENOSPC,
                    "priority-levels: write error: No space left on device\n"},
        // Whatever the message holds is written, a NUL byte too: escaping
        // it is the caller's.
        MessageCase{"EveryByte", "tool", std::string("a\0b", 3), 0,
                    std::string("tool: a\0b\n", 10)},
        MessageCase{"EmptyMessage", "tool", "", 0, "tool: \n"},
        MessageCase{"BeforeANameWasSet", nullptr, "early", 0, ": early\n"}),
    CaseName());

TEST(ProgramName, IsWhatWasSetLast) {
  const Forked run = RunForked([] {
    if (ProgramName() == nullptr || *ProgramName() != '\0') return 1;
    SetProgramName("first");
    SetProgramName("priority-lab");
    return std::string(ProgramName()) == "priority-lab" ? 0 : 2;
  });
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
