// SPDX-License-Identifier: MIT
// How trace-plot reads and writes: regular files several at once on
// threads of their own, a pipe on the main thread in its turn; and every
// byte of its output, and of what it spills to a file on the way, kept
// however little each write puts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "preload.h"
#include "read_file.h"
#include "scripted.h"
#include "subprocess.h"

namespace {

// Under strace, the reads of each descriptor by thread: reports named
// r0.txt to r199.txt, the 100th standard input, a pipe.
TEST(Reading, RegularFilesOnOtherThreadsAPipeOnTheMainOne) {
  Folder folder;
  std::string names;
  for (int i = 0; i < 200; ++i) {
    const std::string name = folder / ("r" + std::to_string(i) + ".txt");
    ASSERT_EQ(link(kGood.c_str(), name.c_str()), 0);
    names += i == 100 ? " - '" + name + "'" : " '" + name + "'";
  }
  const std::string log = folder / "strace.log";
  const RunResult run = RunProgram(
      {"sh", "-c",
       "cat \"$2\" | exec strace -f -y -qq -e trace=read -o \"$1\" \"$0\" "
       "--summary" +
           names,
       TRACE_PLOT, log, kGood},
      UnderStrace());
  if (run.exitCode != 0 && run.err.find("strace") != std::string::npos) {
    GTEST_SKIP() << "strace cannot trace here: " << run.err;
  }
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(run.out.rfind("201 reports;", 0), 0u) << run.out;
  // "PID read(FD<WHAT>, ...": the first line is the main thread's.
  std::istringstream lines(ReadFile(log));
  std::string line;
  std::string main;
  int reportsElsewhere = 0;
  int pipeReads = 0;
  while (std::getline(lines, line)) {
    const std::string pid = line.substr(0, line.find(' '));
    if (main.empty()) main = pid;
    const std::size_t read = line.find(" read(");
    if (read == std::string::npos) continue;
    const std::size_t what = line.find('<', read);
    const std::string described =
        what == std::string::npos
            ? ""
            : line.substr(what + 1, line.find('>', what) - what - 1);
    if (described.rfind("pipe:", 0) == 0) {
      ++pipeReads;
      EXPECT_EQ(pid, main) << "a pipe read on another thread: " << line;
    } else if (described.rfind(folder.path() + "/r", 0) == 0 && pid != main) {
      ++reportsElsewhere;
    }
  }
  EXPECT_GT(pipeReads, 0) << "standard input's pipe was never read";
  EXPECT_GT(reportsElsewhere, 0)
      << "no regular file was read on another thread";
}

// Every write cut to 997 bytes by a preloaded shim: the output, and what
// is spilled to a temporary file past a MiB, are the same as without it.
struct ShortCase {
  const char* name;
  std::vector<std::string> mode;  // OUT for the output's file
  int reports;
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ShortWrites : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortWrites, LoseNothing) {
  const ShortCase& c = GetParam();
  Folder folder;
  mkdir((folder / "tmp").c_str(), 0700);
  const std::string out = folder / "out";
  std::vector<std::string> command = {TRACE_PLOT};
  for (const std::string& word : c.mode) {
    command.push_back(word == "OUT" ? out : word);
  }
  for (int i = 0; i < c.reports; ++i) {
    const std::string name = folder / ("r" + std::to_string(i) + ".txt");
    ASSERT_EQ(link(kGood.c_str(), name.c_str()), 0);
    command.push_back(name);
  }
  RunOptions whole;
  whole.environment = {"TMPDIR=" + folder / "tmp"};
  const RunResult expected = RunProgram(command, whole);
  ASSERT_EQ(expected.exitCode, 0) << expected.err;
  const std::string expectedFile = ReadFile(out);
  unlink(out.c_str());

  RunOptions cut = whole;
  const std::string count = folder / "cut";
  cut.environment.push_back(Preloading(SHORT_WRITES));
  cut.environment.push_back("SHORT_WRITES_MOST=997");
  cut.environment.push_back("SHORT_WRITES_COUNT_FILE=" + count);
  const RunResult run = RunProgram(command, cut);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_GT(std::atol(ReadFile(count).c_str()), 0) << "the shim cut none";
  EXPECT_EQ(run.out.size(), expected.out.size());
  EXPECT_TRUE(run.out == expected.out) << "standard output differs";
  EXPECT_EQ(ReadFile(out).size(), expectedFile.size());
  EXPECT_TRUE(ReadFile(out) == expectedFile) << "the output file differs";
  EXPECT_TRUE(std::filesystem::is_empty(folder / "tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ShortWrites,
    ::testing::Values(ShortCase{"SpilledPicture", {}, 300},
                      ShortCase{"SpilledPictureToAFile", {"-o", "OUT"}, 300},
                      ShortCase{"SpilledStats", {"--stats"}, 3000},
                      ShortCase{
                          "SummaryFigure", {"--summary", "-o", "OUT"}, 40}),
    CaseName());

}  // namespace
