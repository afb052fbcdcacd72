// SPDX-License-Identifier: MIT
// Lists of reports' names (--files-from): one a line, or each ended by NUL
// with --null, as find -print0 writes them. A name that no file can have
// (holding a NUL, longer than a list's longest, empty) is refused with its
// line, and standard input is never read as two things at once.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "scripted.h"
#include "subprocess.h"

namespace {

constexpr std::size_t kLongest = 65536;  // as the manual says

struct ListCase {
  const char* name;
  std::string script;  // run in a folder of a.txt, b.txt, c.txt
  int exitCode;
  std::vector<std::string> read;  // as --stats names them, in order (none
                                  // where any is refused: nothing is written)
  std::string err;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class Lists : public ::testing::TestWithParam<ListCase> {};

TEST_P(Lists, AreReadOrRefusedWithTheLineAtFault) {
  const ListCase& c = GetParam();
  Folder folder;
  const RunResult run = RunInReports(folder, c.script);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(StatsReports(run.out), c.read);
}

const std::string kNulInALine =
    ": expected a report's name, got a line holding a NUL byte (a list of "
    "names each ended by NUL is read with --null)\n";
const std::string kTooLong =
    ": expected a report's name, got a line longer than 65536\n";
const std::string kTry = "Try 'trace-plot --help' for more information.\n";

// A list of names, each written by printf from its own argument, which
// the shell expands: "printf '%s\n' \"NAME\"..." with ENDING for \n.
std::string List(const std::vector<std::string>& names,
                 const std::string& ending = "\\n") {
  std::string script = "printf '%s" + ending + "'";
  for (const std::string& name : names) script += " \"" + name + "\"";
  return script;
}

// A line of so many x's, made by the shell.
std::string Xs(std::size_t count) {
  return "$(head -c " + std::to_string(count) + " /dev/zero | tr '\\0' x)";
}

INSTANTIATE_TEST_SUITE_P(
    NulSeparated, Lists,
    ::testing::Values(
        // What find -print0 writes, read as lines: one line that holds
        // every name, refused rather than read as its first name alone.
        ListCase{"ReadAsLinesIsRefused",
                 "printf 'a.txt\\0b.txt\\0c.txt\\0' > list && "
                 "exec \"$1\" --stats --files-from list",
                 1,
                 {},
                 "trace-plot: list:1" + kNulInALine},
        ListCase{"ANulInTheThirdLine",
                 "printf 'a.txt\\nb.txt\\nc.txt\\0d.txt\\n' > list && "
                 "exec \"$1\" --stats --files-from list",
                 1,
                 {},
                 "trace-plot: list:3" + kNulInALine},
        ListCase{"WithNull",
                 "printf 'a.txt\\0b.txt\\0c.txt\\0' > list && "
                 "exec \"$1\" --stats --null --files-from list",
                 0,
                 {"a.txt", "b.txt", "c.txt"},
                 ""},
        ListCase{"WithTheShortOptionFromStandardInput",
                 "printf 'c.txt\\0a.txt\\0' | exec \"$1\" --stats -0 "
                 "--files-from -",
                 0,
                 {"c.txt", "a.txt"},
                 ""},
        ListCase{"FromFind",
                 "find . -name '*.txt' -print0 | sort -z | exec \"$1\" "
                 "--stats --files-from - --null",
                 0,
                 {"./a.txt", "./b.txt", "./c.txt"},
                 ""},
        ListCase{"ALastNameWithoutItsNul",
                 "printf 'a.txt\\0b.txt' > list && "
                 "exec \"$1\" --stats --null --files-from list",
                 0,
                 {"a.txt", "b.txt"},
                 ""},
        // A name with a line break, which no list of lines can hold.
        ListCase{"ANameWithALineBreak",
                 "cp a.txt 'd\ne.txt' && printf 'b.txt\\0d\\ne.txt\\0' > "
                 "list && exec \"$1\" --stats --null --files-from list",
                 0,
                 {"b.txt", "d\\ne.txt"},
                 ""},
        ListCase{"AnEmptyName",
                 "printf 'a.txt\\0\\0b.txt\\0' > list && "
                 "exec \"$1\" --stats --null --files-from list",
                 1,
                 {},
                 "trace-plot: list:2: expected a report's name, got an empty "
                 "one (two NUL bytes in a row)\n"},
        ListCase{"NullWithoutAList",
                 "exec \"$1\" --stats --null a.txt",
                 2,
                 {},
                 "trace-plot: --null goes with --files-from\n" + kTry}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    LongLines, Lists,
    ::testing::Values(
        // The longest a list holds is a name: no file has it, and the
        // message shows only the first PATH_MAX bytes of it.
        ListCase{"TheLongestIsAName",
                 List({"a.txt", Xs(kLongest)}) +
                     " > list && exec \"$1\" --stats --files-from list",
                 1,
                 {},
                 "trace-plot: " + std::string(4096, 'x') +
                     "...: File name too long\n"},
        ListCase{"OneLongerIsRefused",
                 List({"a.txt", Xs(kLongest + 1), "b.txt"}) +
                     " > list && exec \"$1\" --stats --files-from list",
                 1,
                 {},
                 "trace-plot: list:2" + kTooLong},
        ListCase{"AHundredThousandCharacters",
                 List({"a.txt", "b.txt", Xs(100000)}) +
                     " > list && exec \"$1\" --stats --files-from list",
                 1,
                 {},
                 "trace-plot: list:3" + kTooLong},
        ListCase{"TheLastWithoutItsLineBreak",
                 "{ " + List({"a.txt"}) + "; printf %s \"" + Xs(kLongest + 1) +
                     "\"" +
                     "; } > list && exec \"$1\" --stats --files-from list",
                 1,
                 {},
                 "trace-plot: list:2" + kTooLong},
        ListCase{"WithNull",
                 List({"a.txt", Xs(kLongest + 1)}, "\\0") +
                     " > list && exec \"$1\" --stats --null --files-from list",
                 1,
                 {},
                 "trace-plot: list:2: expected a report's name, got a name "
                 "longer than 65536\n"}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    StandardInput, Lists,
    ::testing::Values(
        ListCase{"AsTheListAndAReport",
                 "printf 'a.txt\\n' | exec \"$1\" --stats --files-from - -",
                 2,
                 {},
                 "trace-plot: standard input cannot be both the list of names "
                 "(--files-from -) and a report (-)\n" +
                     kTry},
        ListCase{"NamedInTheListItIs",
                 "printf 'a.txt\\n-\\nb.txt\\n' | exec \"$1\" --stats "
                 "--files-from -",
                 1,
                 {},
                 "trace-plot: standard input:2: expected a report's name, got "
                 "\"-\", standard input, which is this list\n"},
        // Named in a list from a file, it is the report on standard input.
        ListCase{"NamedInAListFromAFile",
                 "printf 'a.txt\\n-\\n' > list && exec \"$1\" --stats "
                 "--files-from list < b.txt",
                 0,
                 {"a.txt", "-"},
                 ""},
        ListCase{"AsTheModelAndAReport",
                 "exec \"$1\" --summary --model - < a.txt",
                 2,
                 {},
                 "trace-plot: standard input cannot be both the model "
                 "(--model -) and a report (-, or no report named)\n" +
                     kTry},
        ListCase{"AsTheModelAndTheList",
                 "printf 'a.txt\\n' | exec \"$1\" --summary --model - "
                 "--files-from -",
                 2,
                 {},
                 "trace-plot: standard input cannot be both the model "
                 "(--model -) and the list of names (--files-from -)\n" +
                     kTry}),
    CaseName());

// A line is refused as soon as it is longer than a list's longest, not once
// it ends: of a list that never ends, no more than a block past that is
// read. The writer fills a FIFO with one endless line until trace-plot has
// gone, and counts what it could put.
TEST(ListLines, AreRefusedOnceTooLongWithoutReadingOn) {
  Folder folder;
  const std::string fifo = folder / "list";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::size_t put = 0;
  std::size_t held = 0;  // by the pipe
  std::thread writer([&] {
    // Its SIGPIPE stays pending on this thread, which then ends: write
    // says EPIPE once the reader is gone.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    // The least buffer, so that what the pipe holds adds little.
    fcntl(fd, F_SETPIPE_SZ, 4096);
    held = static_cast<std::size_t>(std::max(0, fcntl(fd, F_GETPIPE_SZ)));
    const std::string block(4096, 'x');
    while (put < (8u << 20)) {
      const ssize_t wrote = write(fd, block.data(), block.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      put += static_cast<std::size_t>(wrote);
    }
    close(fd);
  });
  const RunResult run =
      RunProgram({TRACE_PLOT, "--summary", "--files-from", fifo});
  writer.join();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "trace-plot: " + fifo + ":1" + kTooLong);
  // The longest line and one block of 64 KiB past it, the pipe's buffer
  // and the write under way.
  EXPECT_LE(put, kLongest + (64u << 10) + held + 4096);
  EXPECT_GT(put, kLongest);
}

}  // namespace
