// SPDX-License-Identifier: MIT
// The standard streams held open: a closed one is /dev/null after, open as
// its stream is used (standard input to read, output and error to write),
// and known to have been closed; an open one is left as it was.
#include "io/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "case_name.h"
#include "forked.h"

namespace {

struct ClosedCase {
  const char* name;
  bool closed[3];  // descriptors 0, 1, 2 closed before the streams are held
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedStreams : public ::testing::TestWithParam<ClosedCase> {};

// What the child found wrong, one bit a check, so that the test says which.
enum Wrong {
  kNotHeld = 1,
  kNotTold = 2,
  kNotOpen = 4,
  kWrongAccess = 8,
  kNotNull = 16,
  kNotUsable = 32,
  kOpenOneTouched = 64,
};

TEST_P(ClosedStreams, AreNullOpenAsTheirStreamIsUsed) {
  const ClosedCase& c = GetParam();
  // Standard input, open at the start, is this pipe's end to read.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const Forked run = RunForked([&] {
    dup2(ends[0], STDIN_FILENO);
    for (int fd = 0; fd <= 2; ++fd) {
      if (c.closed[fd]) close(fd);
    }
    int wrong = 0;
    if (!OpenStandardStreams()) wrong |= kNotHeld;
    const int wanted[3] = {O_RDONLY, O_WRONLY, O_WRONLY};
    for (int fd = 0; fd <= 2; ++fd) {
      if (StandardStreamWasClosed(fd) != c.closed[fd]) wrong |= kNotTold;
      const int flags = fcntl(fd, F_GETFL);
      if (flags < 0) {
        wrong |= kNotOpen;
        continue;
      }
      struct stat st;
      struct stat null;
      const bool isNull = fstat(fd, &st) == 0 &&
                          stat("/dev/null", &null) == 0 &&
                          st.st_rdev == null.st_rdev && S_ISCHR(st.st_mode);
      if (!c.closed[fd]) {
        // The pipe stays standard input; output and error stay where the
        // test put them (not /dev/null for error: a pipe).
        if (fd == 0 && (flags & O_ACCMODE) != O_RDONLY)
          wrong |= kOpenOneTouched;
        if (fd == 2 && isNull) wrong |= kOpenOneTouched;
        continue;
      }
      if ((flags & O_ACCMODE) != wanted[fd]) wrong |= kWrongAccess;
      if (!isNull) wrong |= kNotNull;
      char byte = 'x';
      if (fd == 0 ? read(fd, &byte, 1) != 0 : write(fd, &byte, 1) != 1) {
        wrong |= kNotUsable;
      }
    }
    return wrong;
  });
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(run.exitCode, 0)
      << "1 not held, 2 not told, 4 not open, 8 wrong access mode, 16 not "
         "/dev/null, 32 cannot be used as its stream, 64 an open one touched";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedStreams,
    ::testing::Values(ClosedCase{"NoneClosed", {false, false, false}},
                      ClosedCase{"Input", {true, false, false}},
                      ClosedCase{"Output", {false, true, false}},
                      ClosedCase{"Error", {false, false, true}},
                      ClosedCase{"OutputAndError", {false, true, true}},
                      ClosedCase{"InputAndError", {true, false, true}},
                      ClosedCase{"All", {true, true, true}}),
    CaseName());

}  // namespace
