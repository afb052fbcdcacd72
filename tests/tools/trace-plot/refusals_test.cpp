// SPDX-License-Identifier: MIT
// Reports and inputs trace-plot refuses: with their file and line, at once
// on a stream that then falls silent, the first fault named told and no
// other, and nothing left behind.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "io/gzip.h"
#include "read_file.h"
#include "report_oracle.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

// A stream that sends a bad line and then nothing more: the refusal comes
// as soon as the line is there, not when the stream ends.
struct SilentStream {
  const char* name;
  std::string sent;         // then the stream stays open and silent
  const char* refusal;      // the start of what standard error says
  bool compressed = false;  // sent as a gzip stream begun (GzipBegun)
};

void PrintTo(const SilentStream& c, std::ostream* os) { *os << c.name; }

class SilentStreams : public ::testing::TestWithParam<SilentStream> {};

// The process has taken every byte written to the pipe and sleeps in a read
// of it: it waits for more.
bool WaitsOnAnEmptyPipe(pid_t pid, int writeEnd) {
  int unread = -1;
  if (ioctl(writeEnd, FIONREAD, &unread) != 0 || unread != 0) return false;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name = stat.rfind(')');
  if (name == std::string::npos || stat.compare(name, 3, ") S") != 0) {
    return false;
  }
  // pipe_read, anon_pipe_read or, on older kernels, pipe_wait.
  return ReadFile("/proc/" + std::to_string(pid) + "/wchan").find("pipe") !=
         std::string::npos;
}

TEST_P(SilentStreams, AreRefusedOnceTheBadLineArrives) {
  if (GetParam().compressed && !GzipBuilt()) {
    GTEST_SKIP() << "built without zlib";
  }
  for (const char* mode : {"--summary", "--stats", "-o"}) {
    SCOPED_TRACE(mode);
    Folder folder;
    int in[2], err[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(err), 0);
    const std::string out = folder / "out.svg";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(in[1]);
      close(err[0]);
      if (std::string(mode) == "-o") {
        execl(TRACE_PLOT, TRACE_PLOT, "-o", out.c_str(), "-", (char*)nullptr);
      } else {
        execl(TRACE_PLOT, TRACE_PLOT, mode, "-", (char*)nullptr);
      }
      _exit(127);
    }
    close(in[0]);
    close(err[1]);
    const std::string& sent = GetParam().sent;
    ASSERT_EQ(write(in[1], sent.data(), sent.size()),
              static_cast<ssize_t>(sent.size()));
    // The stream stays open: the run either ends on the bad line, or sits in
    // a read of the pipe after taking all of it, waiting for more.
    int status = 0;
    pid_t ended = 0;
    bool waitsForMore = false;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0) {
      waitsForMore = WaitsOnAnEmptyPipe(child, in[1]);
      if (waitsForMore) break;
      sched_yield();
    }
    if (ended == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    close(in[1]);
    std::string told;
    char buffer[512];
    for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;) {
      told.append(buffer, static_cast<std::size_t>(got));
    }
    close(err[0]);
    ASSERT_FALSE(waitsForMore) << "still reading a stream that had a bad line";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(told.rfind(GetParam().refusal, 0), 0u) << told;
    EXPECT_TRUE(folder.Names().empty()) << "an output of a bad report";
  }
}

std::string ListingLine(int worker) { return OracleListingLine(worker) + "\n"; }

// A gzip stream begun and not ended, made by hand: its header (no name, no
// time), then the text as one stored block that is not the last, so that a
// reader has the whole text and waits for the rest.
std::string GzipBegun(const std::string& text) {
  std::string bytes = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, 3};
  bytes += '\0';  // not the last block; stored
  const unsigned length = static_cast<unsigned>(text.size());
  for (const unsigned half : {length, ~length}) {
    bytes += static_cast<char>(half & 0xff);
    bytes += static_cast<char>((half >> 8) & 0xff);
  }
  return bytes + text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentStreams,
    ::testing::Values(
        SilentStream{"JunkFirst", "junk\n",
                     "trace-plot: standard input:1: expected"},
        SilentStream{"JunkAfterTheListingBegan",
                     ListingLine(6) + ListingLine(6) + ListingLine(2) +
                         ListingLine(6) + "junk\n",
                     "trace-plot: standard input:5: expected"},
        SilentStream{
            "AListingLineOfAnotherEnd",
            ListingLine(3) + ListingLine(3) + OracleListingLine(3) + "\r\n",
            "trace-plot: standard input:3: line ends with CR LF"},
        SilentStream{"CompressedJunkFirst", GzipBegun("junk\n"),
                     "trace-plot: standard input:1: expected", true},
        SilentStream{"CompressedJunkAfterTheListingBegan",
                     GzipBegun(ListingLine(6) + ListingLine(6) +
                               ListingLine(2) + ListingLine(6) + "junk\n"),
                     "trace-plot: standard input:5: expected", true}),
    CaseName());

struct BadFixture {
  const char* mode;  // "" for the picture
  const char* fixture;
  const char* message;  // after "FILE:"
};

void PrintTo(const BadFixture& c, std::ostream* os) {
  *os << (*c.mode != '\0' ? c.mode : "picture") << " " << c.fixture;
}

class BadFixtures : public ::testing::TestWithParam<BadFixture> {};

// After a good report, a bad one: nothing on standard output, no picture,
// and the file and line of the fault on standard error.
TEST_P(BadFixtures, AreRefusedWithTheirLineAndLeaveNothing) {
  Folder folder;
  const std::string path = Fixture(GetParam().fixture);
  std::vector<std::string> command = {TRACE_PLOT};
  if (*GetParam().mode != '\0') command.push_back(GetParam().mode);
  command.push_back(Fixture("good-few-entries.txt"));
  command.push_back(path);
  if (*GetParam().mode == '\0') {
    command.push_back("-o");
    command.push_back(folder / "out.svg");
  }
  const RunResult run = RunProgram(command);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "trace-plot: " + path + ":" + GetParam().message + "\n");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(folder.Names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BadFixtures,
    ::testing::Values(
        BadFixture{"", "bad-empty-file.txt",
                   "1: expected the listing or the separator, got the end"},
        BadFixture{"", "bad-cut-short.txt",
                   "8: expected a line break after \"thread[2] with priority "
                   "THREAD_PRIOR\""},
        BadFixture{"", "bad-index-name-disagree.txt",
                   "3: level index 2 is THREAD_PRIORITY_IDLE, not "
                   "THREAD_PRIORITY_HIGHEST"},
        BadFixture{"", "bad-tally-disagrees.txt",
                   "21: thread[6] runs 4 by its tally but 5 by the listing"},
        BadFixture{"", "bad-wrong-order.txt",
                   "15: expected the tally line of thread[0], got thread[1]"},
        BadFixture{"", "bad-junk-after-class.txt",
                   "22: expected a priority class name without a line break "
                   "and nothing after it, got \"NORMAL_PRIORITY_CLASS\" and "
                   "more"},
        BadFixture{
            "", "bad-binary-bytes.txt",
            "10: expected a level index 0 to 6 and \"] with priority \", "
            "got \"\\x00\\xfe\\x01 with priority THREAD_PRIORITY_LOWEST\""},
        BadFixture{"", "bad-message-after-listing.txt",
                   "6: refusal message after the listing has begun"},
        BadFixture{"", "bad-escape-codes.txt",
                   "3: level index 2 is \\x1b[2J\\x1b]0;owned\\x07"
                   "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA..., not "
                   "THREAD_PRIORITY_HIGHEST"},
        BadFixture{"", "bad-same-length-name.txt",
                   "10: level index 4 is THREAD_PRIORITY_NORMAL, not "
                   "THREAD_PRIORITY_LOWEST"},
        BadFixture{"--summary", "bad-too-many-refusals.txt",
                   "8: more refusal messages than the 7 workers"},
        BadFixture{"--stats", "bad-tally-disagrees.txt",
                   "21: thread[6] runs 4 by its tally but 5 by the listing"},
        BadFixture{"--summary", "bad-tally-disagrees.txt",
                   "21: thread[6] runs 4 by its tally but 5 by the listing"},
        BadFixture{"--stats", "bad-empty-file.txt",
                   "1: expected the listing or the separator, got the end"},
        BadFixture{
            "--summary", "bad-mixed-line-ends.txt",
            "5: line ends with LF, but the lines before it with CR LF"}));

// Reports read several at once still fail as if read in turn: the first
// fault in the order named is told, and no other. Each letter is a report:
// g good, b one that is refused, m a file that is not there, e an empty
// folder, p a good report through a pipe.
struct OrderCase {
  const char* name;
  std::string kinds;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class FaultOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FaultOrder, TheFirstFaultNamedIsTheOneTold) {
  Folder folder;
  const std::string good = ReadFile(Fixture("good-few-entries.txt"));
  std::string script = "exec \"$0\" --stats";
  std::string expected;
  for (std::size_t i = 0; i < GetParam().kinds.size(); ++i) {
    const std::string path = folder / ("r" + std::to_string(i));
    const char kind = GetParam().kinds[i];
    if (kind == 'g') std::ofstream(path) << good;
    if (kind == 'b') std::ofstream(path) << good.substr(0, good.size() / 2);
    if (kind == 'e') mkdir(path.c_str(), 0755);
    if (kind == 'p') {
      script = "cat '" + Fixture("good-few-entries.txt") + "' | " + script;
      script += " -";
      continue;
    }
    script += " '" + path + "'";
    if (!expected.empty() || kind == 'g') continue;
    if (kind == 'm') expected = "trace-plot: " + path + ": No such file";
    if (kind == 'e') {
      expected = "trace-plot: " + path + ": no report in this folder\n";
    }
    if (kind == 'b') expected = "trace-plot: " + path + ":";
  }
  const RunResult run = RunProgram({"sh", "-c", script, TRACE_PLOT});
  if (expected.empty()) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'),
              1 + 7 * static_cast<long>(GetParam().kinds.size()));
    return;
  }
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultOrder,
    ::testing::Values(
        OrderCase{"AllGood", std::string(40, 'g')},
        OrderCase{"ABadOneBeforeAMissingOne", std::string(17, 'g') + "b" +
                                                  std::string(5, 'g') + "m" +
                                                  std::string(10, 'g')},
        OrderCase{"AMissingOneBeforeABadOne",
                  std::string(17, 'g') + "m" + std::string(5, 'g') + "b"},
        OrderCase{"ABadOneBeforeAnEmptyFolder",
                  std::string(9, 'g') + "b" + "gge" + std::string(9, 'g')},
        OrderCase{"ManyBadTheFirstTold", "gg" + std::string(30, 'b')},
        OrderCase{"ABadOneBeforeAPipe", std::string(12, 'g') + "bgp"},
        OrderCase{"APipeAmongFiles",
                  std::string(12, 'g') + "p" + std::string(12, 'g')}),
    CaseName());

// Inputs that cannot be read say why.
TEST(Inputs, AFolderOrAClosedStandardInputSaysWhy) {
  Folder folder;
  const RunResult dir = RunProgram({TRACE_PLOT, "--summary", folder.path()});
  EXPECT_EQ(dir.exitCode, 1);
  EXPECT_EQ(dir.err,
            "trace-plot: " + folder.path() + ": no report in this folder\n");
  const RunResult closed =
      RunProgram({"sh", "-c", "exec \"$0\" --summary <&-", TRACE_PLOT});
  EXPECT_EQ(closed.exitCode, 1);
  EXPECT_EQ(closed.err, "trace-plot: standard input: Bad file descriptor\n");
}

// The count of refusal messages is bounded: a stream of them ends at once.
TEST(Inputs, AnEndlessStreamOfRefusalMessagesIsRefusedAtTheEighth) {
  Folder folder;
  std::string messages;
  for (int i = 0; i < 200000; ++i) messages += kOracleRefusal + "\n";
  Write(folder / "many.txt", messages);
  RunOptions options;
  options.stdinPath = folder / "many.txt";
  const RunResult run = RunProgram({TRACE_PLOT, "--summary"}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "trace-plot: standard input:8: more refusal messages than the 7 "
            "workers\n");
}

}  // namespace
