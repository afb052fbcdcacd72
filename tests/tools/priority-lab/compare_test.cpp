// SPDX-License-Identifier: MIT
// priority-lab --compare on labs' folders, their runs.tsv written by the
// lab's own writer from tallies given here, and by the lab itself on the
// stand-in: a lab against itself finds nothing, nice 0 against nice 10 as
// nobody finds IDLE's difference; the figure; and folders from elsewhere
// that it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "read_file.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/lab_run.h"
#include "support/runs_fixture.h"
#include "text/fields.h"

namespace {

namespace fs = std::filesystem;

// Two labs of one set-up and five runs each: nice 0 as root, and nice 10
// as nobody, where IDLE makes about 2.4 times as many entries.
const FixtureSetup kNice0Setup = {
    0,
    "root",
    {{134, 2692, 4247, 6722, 10351, 16303, 25086},
     {143, 2748, 4257, 6635, 10375, 16227, 25150},
     {139, 2701, 4230, 6690, 10320, 16280, 25175},
     {128, 2655, 4281, 6701, 10390, 16250, 25130},
     {141, 2730, 4262, 6660, 10340, 16310, 25092}}};
const FixtureSetup kNice10Setup = {
    10,
    "nobody",
    {{326, 2678, 4240, 6690, 10360, 16280, 24961},
     {318, 2700, 4265, 6710, 10330, 16300, 24912},
     {340, 2666, 4222, 6650, 10380, 16240, 25037},
     {331, 2721, 4250, 6680, 10345, 16290, 24918},
     {322, 2690, 4270, 6705, 10370, 16260, 24918}}};

// Their folders, written once for every test here.
struct Labs {
  Folder folder;
  std::string nice0 = folder / "lab-nice0";
  std::string nice10 = folder / "lab-nice10-nobody";
  Labs() {
    WriteLabFolder(nice0, {kNice0Setup});
    WriteLabFolder(nice10, {kNice10Setup});
  }
};

const Labs& TheLabs() {
  static const Labs labs;
  return labs;
}

const std::string& Nice0() { return TheLabs().nice0; }
const std::string& Nice10() { return TheLabs().nice10; }

const char* const kLevelNames[] = {
    "IDLE",         "LOWEST",  "BELOW_NORMAL", "NORMAL",
    "ABOVE_NORMAL", "HIGHEST", "TIME_CRITICAL"};

// A level's row of the comparison: the medians and their difference, the
// Hodges-Lehmann shift and its interval, p, Holm's p and the verdict.
struct LevelRow {
  long medianA = 0, medianB = 0, difference = 0, shift = 0, low = 0, high = 0;
  double p = -1, holm = -1;
  std::string verdict;
  bool found = false;
};

// The level's row in the block of the set-up named first on its line.
LevelRow RowOf(const std::string& out, const std::string& setup,
               const std::string& level) {
  LevelRow row;
  const std::size_t block = out.find("\n" + setup);
  if (block == std::string::npos) return row;
  const std::size_t at = out.find("\n  " + level + " ", block);
  if (at == std::string::npos) return row;
  std::stringstream words(out.substr(at, out.find('\n', at + 1) - at));
  std::string name, percent, to, p;
  words >> name >> row.medianA >> row.medianB >> row.difference >> percent >>
      row.shift >> row.low >> to >> row.high >> p >> row.holm;
  std::getline(words >> std::ws, row.verdict);
  row.found = !words.fail() && to == "to" && percent.back() == '%';
  // A p of the normal approximation is marked.
  if (!p.empty() && p.back() == '*') p.pop_back();
  row.p = row.found ? std::stod(p) : -1;
  return row;
}

// A lab against itself: its set-up in both, each of its five runs rose,
// and every level has one median in both, no shift, an interval about 0,
// p 1 and no change; and "rose strictly" no change either.
void ExpectNoDifference(const RunResult& lab, const std::string& setup) {
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  EXPECT_EQ(lab.err, "");
  EXPECT_NE(lab.out.find("\n" + setup + "\n"), std::string::npos) << lab.out;
  // Newcombe's interval of 5/5 - 5/5 reaches as far as Wilson's of 5/5
  // from 1, down to 0.566: 43.4 points, printed outwards as 44.
  EXPECT_NE(
      lab.out.find("rose strictly: A 5/5, B 5/5, difference +0 points "
                   "(95 % interval -44 to +44)\n"
                   "                 p = 1.0000, Holm 1.0000: no change\n"),
      std::string::npos)
      << lab.out;
  for (const char* level : kLevelNames) {
    const LevelRow row = RowOf(lab.out, setup, level);
    ASSERT_TRUE(row.found) << level << "\n" << lab.out;
    EXPECT_EQ(row.medianA, row.medianB) << level;
    EXPECT_EQ(row.difference, 0) << level;
    EXPECT_EQ(row.shift, 0) << level;
    EXPECT_LT(row.low, 0) << level;
    EXPECT_GT(row.high, 0) << level;
    EXPECT_EQ(row.p, 1) << level;
    EXPECT_EQ(row.holm, 1) << level;
    EXPECT_EQ(row.verdict, "no change") << level;
  }
}

TEST(LabCompare, ALabAgainstItselfFindsNoDifference) {
  // The same folder, and a copy of it that is another file.
  Folder folder;
  fs::create_directory(folder / "copy");
  fs::copy_file(Nice0() + "/runs.tsv", folder / "copy/runs.tsv");
  for (const std::string& other : {Nice0(), folder / "copy"}) {
    SCOPED_TRACE(other);
    ExpectNoDifference(RunProgram({PRIORITY_LAB, "--compare", Nice0(), other}),
                       "p1-nice0-other-root");
  }
}

// A folder the lab itself wrote, on the stand-in whose level of rank R
// makes 10 (R + 1) + K entries in run K: read back by its header's names,
// as the lab named its columns.
TEST(LabCompare, ReadsTheFolderTheLabWrote) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult made = RunProgram(
      {PRIORITY_LAB, "-n", "5", "-o", dir, "--processors", "1", "--nice", "10",
       "--program", LAB_STAND_IN, "--levels", LAB_STAND_IN},
      StandIn("vary", state));
  ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 5u);
  const std::string setup = rows[0].at("setup");
  const RunResult lab = RunProgram({PRIORITY_LAB, "--compare", dir, dir});
  ExpectNoDifference(lab, setup);
  for (int rank = 0; rank < kLevels; ++rank) {
    EXPECT_EQ(RowOf(lab.out, setup, kLevelNames[rank]).medianA,
              10 * (rank + 1) + 3)
        << kLevelNames[rank];
  }
}

TEST(LabCompare, Nice0AgainstNice10AsNobodyFindsIdlesDifference) {
  const RunResult lab =
      RunProgram({PRIORITY_LAB, "--compare", Nice0(), Nice10()});
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  // No name in both: one set-up each, compared with each other.
  EXPECT_NE(lab.out.find("no set-up in both by name: each of A's against "
                         "each of B's"),
            std::string::npos);
  const std::string setup =
      "p1-nice0-other-root (A) against "
      "p1-nice10-other-nobody (B)";
  EXPECT_NE(lab.out.find("\n" + setup + "\n"), std::string::npos) << lab.out;
  // IDLE: 128 to 143 against 318 to 340, wholly apart: the shift's
  // interval is all above 0 and p is 2/252, exactly.
  const LevelRow idle = RowOf(lab.out, setup, "IDLE");
  ASSERT_TRUE(idle.found) << lab.out;
  EXPECT_EQ(idle.medianA, 139);
  EXPECT_EQ(idle.medianB, 326);
  EXPECT_GT(idle.low, 0);
  EXPECT_GE(idle.high, idle.shift);
  EXPECT_LE(idle.low, idle.shift);
  EXPECT_NEAR(idle.p, 2.0 / 252, 0.00005);
  EXPECT_EQ(idle.difference, 326 - 139);
  // Five runs against five: Holm across the seven levels makes that p
  // 14/252, above 0.05, and the text says how many runs would do.
  EXPECT_NEAR(idle.holm, 14.0 / 252, 0.00005);
  EXPECT_EQ(idle.verdict, "no change");
  EXPECT_NE(lab.out.find("labs of 6 runs or more can (-n 6)"),
            std::string::npos)
      << lab.out;
  // The fair levels keep their shares at nice 10: nothing found there.
  for (const char* level :
       {"LOWEST", "BELOW_NORMAL", "NORMAL", "ABOVE_NORMAL", "HIGHEST"}) {
    const LevelRow row = RowOf(lab.out, setup, level);
    ASSERT_TRUE(row.found) << level;
    EXPECT_LT(row.low, 0) << level;
    EXPECT_GT(row.high, 0) << level;
    EXPECT_GT(row.p, 0.05) << level;
    EXPECT_EQ(row.verdict, "no change") << level;
  }
}

TEST(LabCompare, DrawsBothSideBySideIntoTheFileNamed) {
  Folder folder;
  const std::string figure = folder / "both.svg";
  { std::ofstream(figure) << "an older figure, longer than none at all\n"; }
  const RunResult lab =
      RunProgram({PRIORITY_LAB, "--compare", Nice0(), Nice10(), "-o", figure});
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const RunResult lint = RunProgram({"xmllint", "--noout", figure});
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  const std::string svg = ReadFile(figure);
  EXPECT_EQ(svg.find("an older figure"), std::string::npos);
  EXPECT_NE(svg.find("A: " + Nice0()), std::string::npos);
  EXPECT_NE(svg.find("B: " + Nice10()), std::string::npos);
  // A title, the unit and the lanes explained.
  EXPECT_NE(svg.find(">Two labs compared: "), std::string::npos);
  EXPECT_NE(svg.find("Unit: entries in the run log per run."),
            std::string::npos);
  EXPECT_NE(svg.find("runs hollow above its line"), std::string::npos);
  // Each lab's five runs a mark per level: hollow for A, filled for B.
  std::size_t hollow = 0, filled = 0;
  for (std::size_t at = 0; (at = svg.find("<circle ", at)) != std::string::npos;
       ++at) {
    const std::string circle = svg.substr(at, svg.find("/>", at) - at);
    (circle.find("fill=\"white\"") != std::string::npos ? hollow : filled)++;
  }
  EXPECT_EQ(hollow, 1u + 5 * 7);  // and the legend's
  EXPECT_EQ(filled, 1u + 5 * 7);
}

// A FIFO is written into as the shell's > would, and its reader gets the
// figure a file gets. Each side is bounded, the opening of the FIFO
// included, so that neither waits for ever on the other.
TEST(LabCompare, AFifosReaderGetsTheFigure) {
  Folder folder;
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    execlp("timeout", "timeout", "30", "sh", "-c", "cat < \"$0\" > \"$1\"",
           fifo.c_str(), (folder / "copy.svg").c_str(), (char*)nullptr);
    _exit(127);
  }
  const RunResult lab = RunProgram({"timeout", "30", PRIORITY_LAB, "--compare",
                                    Nice0(), Nice10(), "-o", fifo});
  int status = 0;
  waitpid(reader, &status, 0);
  EXPECT_EQ(lab.exitCode, 0) << lab.err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  const RunResult file = RunProgram({PRIORITY_LAB, "--compare", Nice0(),
                                     Nice10(), "-o", folder / "file.svg"});
  ASSERT_EQ(file.exitCode, 0) << file.err;
  EXPECT_EQ(lab.out, file.out);
  const std::string svg = ReadFile(folder / "copy.svg");
  EXPECT_NE(svg.find("</svg>"), std::string::npos) << svg;
  EXPECT_EQ(svg, ReadFile(folder / "file.svg"));
}

TEST(LabCompare, RefusesToDrawOverEitherInput) {
  Folder folder;
  fs::create_directory(folder / "a");
  fs::copy_file(Nice0() + "/runs.tsv", folder / "a/runs.tsv");
  const std::string before = ReadFile(folder / "a/runs.tsv");
  // Named as it is, and through a link.
  fs::create_symlink(folder / "a/runs.tsv", folder / "link.svg");
  for (const std::string& figure :
       {folder / "a/runs.tsv", folder / "link.svg"}) {
    const RunResult lab = RunProgram(
        {PRIORITY_LAB, "--compare", Nice10(), folder / "a", "-o", figure});
    EXPECT_EQ(lab.exitCode, 1) << lab.out;
    EXPECT_NE(lab.err.find("runs.tsv, an input"), std::string::npos) << lab.err;
    EXPECT_EQ(ReadFile(folder / "a/runs.tsv"), before);
  }
}

// Out of memory at any allocation the lab makes is one line and a failure,
// never an abort: from the first, for the lab makes nothing before main.
TEST(LabCompare, OutOfMemoryIsOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's runtime keeps operator new to itself";
#endif
  Folder folder;
  WriteLabFolder(folder / "lab", {{0, "root", {{1, 2, 3, 4, 5, 6, 7}}}});
  const auto failing = [&](int after) {
    RunOptions options;
    options.environment = {"LD_PRELOAD=" FAILING_NEW,
                           "FAILING_NEW_AFTER=" + std::to_string(after)};
    return RunProgram(
        {PRIORITY_LAB, "--compare", folder / "lab", folder / "lab"}, options);
  };
  int after = 0;
  int failed = 0;
  for (; after < 100000; ++after) {
    const RunResult run = failing(after);
    if (run.exitCode == 0) break;
    ++failed;
    ASSERT_EQ(run.exitCode, 1) << "failing from allocation " << after;
    ASSERT_EQ(run.err, "priority-lab: out of memory\n") << after;
  }
  EXPECT_GT(failed, 0);
  EXPECT_LT(after, 100000) << "it never ran to the end";
}

// A comparison that could not be written is a failure, named.
TEST(LabCompare, FailsWhereItCannotWrite) {
  struct Case {
    std::string figure, stdoutPath, message;
  };
  for (const Case& c :
       {Case{"", "/dev/full", "priority-lab: write error: "},
        Case{"/dev/full", "", "priority-lab: /dev/full: "},
        Case{"/nonexistent/both.svg", "",
             "priority-lab: /nonexistent/both.svg: No such file"}}) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> command = {PRIORITY_LAB, "--compare", Nice0(),
                                        Nice10()};
    if (!c.figure.empty()) {
      command.push_back("-o");
      command.push_back(c.figure);
    }
    RunOptions options;
    options.stdoutPath = c.stdoutPath;
    const RunResult lab = RunProgram(command, options);
    EXPECT_EQ(lab.exitCode, 1);
    EXPECT_EQ(lab.err.rfind(c.message, 0), 0u) << lab.err;
  }
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CompareUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CompareUsage, IsRefusedWithStatus2) {
  std::vector<std::string> command = {PRIORITY_LAB};
  command.insert(command.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult lab = RunProgram(command);
  EXPECT_EQ(lab.exitCode, 2) << lab.err;
  EXPECT_EQ(lab.out, "");
  EXPECT_NE(lab.err.find(std::string("priority-lab: ") + GetParam().message),
            std::string::npos)
      << lab.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareUsage,
    ::testing::Values(
        UsageCase{"NoFolder", {"--compare"}, "--compare needs two folders"},
        UsageCase{
            "OneFolder", {"--compare", "a"}, "--compare needs two folders"},
        UsageCase{"AnEmptyName",
                  {"--compare", "", "b"},
                  "--compare needs two folders"},
        UsageCase{"AndALabsOption",
                  {"-n", "3", "--compare", "a", "b"},
                  "--compare runs no lab and takes no -n"},
        UsageCase{"TsvWithoutCompare",
                  {"--tsv", "-n", "1"},
                  "--tsv goes with --compare only"},
        UsageCase{"TsvTwice",
                  {"--compare", "a", "b", "--tsv", "--tsv"},
                  "only one --tsv"},
        UsageCase{"TsvAndALabsOption",
                  {"--compare", "a", "b", "--tsv", "--nice", "3"},
                  "--compare runs no lab and takes no --nice"}),
    CaseName());

// A runs.tsv from elsewhere, made by a function of the folder it goes in.
struct HostileCase {
  const char* name;
  void (*make)(const std::string& dir);
  std::string message;  // after "priority-lab: DIR/runs.tsv: "
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

void Write(const std::string& dir, const std::string& text) {
  std::ofstream(dir + "/runs.tsv", std::ios::binary) << text;
}

// The fixture's text with its first row changed by edit.
std::string Edited(std::string (*edit)(std::string row)) {
  const std::string text = ReadFile(Nice0() + "/runs.tsv");
  const std::size_t first = text.find('\n') + 1;
  const std::size_t end = text.find('\n', first);
  return text.substr(0, first) + edit(text.substr(first, end - first)) +
         text.substr(end);
}

// The fields of runs.tsv's header, as the lab writes it.
std::vector<std::string> HeaderFields() {
  const std::string text = RunsHeader();
  return SplitFields(text.substr(0, text.find('\n')), '\t');
}

// The row with the field of the column named set to value.
std::string Field(std::string row, const std::string& column,
                  const std::string& value) {
  const std::vector<std::string> header = HeaderFields();
  const auto found = std::find(header.begin(), header.end(), column);
  EXPECT_NE(found, header.end()) << "no column " << column;
  const std::size_t at = found - header.begin();
  std::size_t from = 0;
  for (std::size_t field = 0; field < at; ++field) {
    from = row.find('\t', from) + 1;
  }
  const std::size_t to = row.find('\t', from);
  return row.replace(from, to - from, value);
}

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, IsRefusedAndNamedEscaped) {
  const HostileCase& c = GetParam();
  Folder folder;
  // A name that would steer a terminal, shown escaped.
  const std::string dir = folder / "lab\x1b[2J";
  fs::create_directory(dir);
  c.make(dir);
  const RunResult lab = RunProgram({PRIORITY_LAB, "--compare", Nice0(), dir});
  EXPECT_EQ(lab.exitCode, 1) << lab.out << lab.err;
  EXPECT_EQ(lab.out, "");
  const std::string shown = folder / "lab\\x1b[2J/runs.tsv: ";
  EXPECT_NE(lab.err.find("priority-lab: " + shown + c.message),
            std::string::npos)
      << lab.err;
  for (char byte : lab.err) {
    EXPECT_TRUE(byte == '\n' || (byte >= ' ' && byte != 0x7f))
        << "a control byte in: " << lab.err;
  }
}

// One field more than the header has, however many that is.
std::string OneFieldTooMany() {
  const std::size_t fields = HeaderFields().size();
  return "line 2: " + std::to_string(fields + 1) +
         " fields where the header has " + std::to_string(fields);
}

std::vector<HostileCase> HostileCases() {
  return {
      HostileCase{"NoRunsTable", [](const std::string&) {},
                  "No such file or directory"},
      HostileCase{"AFifo",
                  [](const std::string& dir) {
                    mkfifo((dir + "/runs.tsv").c_str(), 0644);
                  },
                  "not a regular file"},
      HostileCase{"AFolder",
                  [](const std::string& dir) {
                    fs::create_directory(dir + "/runs.tsv");
                  },
                  "not a regular file"},
      HostileCase{"Empty", [](const std::string& dir) { Write(dir, ""); },
                  "empty, not a lab's runs.tsv"},
      HostileCase{"Huge",
                  [](const std::string& dir) {
                    Write(dir, "");
                    fs::resize_file(dir + "/runs.tsv", (64u << 20) + 1);
                  },
                  "longer than any lab writes"},
      HostileCase{"CutShort",
                  [](const std::string& dir) {
                    std::string text = ReadFile(Nice0() + "/runs.tsv");
                    text.pop_back();
                    Write(dir, text);
                  },
                  "its last line is cut short"},
      HostileCase{
          "NotALabsTable",
          [](const std::string& dir) { Write(dir, "setup\trun\nx\t1\n"); },
          "line 1: no column rose_strictly: not a lab's runs.tsv"},
      HostileCase{
          "AFieldTooMany",
          [](const std::string& dir) {
            Write(dir, Edited([](std::string row) { return row + "\textra"; }));
          },
          OneFieldTooMany()},
      HostileCase{"ATallyWithASign",
                  [](const std::string& dir) {
                    Write(dir, Edited([](std::string row) {
                            return Field(row, "IDLE", "-5");
                          }));
                  },
                  "line 2: the tally of IDLE is not a count"},
      HostileCase{"ATallyWithLeadingZeros",
                  [](const std::string& dir) {
                    Write(dir, Edited([](std::string row) {
                            return Field(row, "IDLE", "0134");
                          }));
                  },
                  "line 2: the tally of IDLE is not a count"},
      HostileCase{"ATallyOfTwoZeros",
                  [](const std::string& dir) {
                    Write(dir, Edited([](std::string row) {
                            return Field(row, "IDLE", "00");
                          }));
                  },
                  "line 2: the tally of IDLE is not a count"},
      HostileCase{"RisingThoughTwoLevelsTie",
                  [](const std::string& dir) {
                    Write(dir, Edited([](std::string row) {
                            return Field(row, "NORMAL", "4247");
                          }));
                  },
                  "line 2: rose_strictly disagrees with the tallies"},
      HostileCase{"ATallyTooLong",
                  [](const std::string& dir) {
                    Write(dir, Edited([](std::string row) {
                            return Field(row, "TIME_CRITICAL",
                                         "99999999999999999999");
                          }));
                  },
                  "line 2: the tally of TIME_CRITICAL is not a count"},
      HostileCase{"ATallyWithALeadingZero",
                  [](const std::string& dir) {
                    Write(dir, Edited([](std::string row) {
                            return Field(row, "IDLE", "0134");
                          }));
                  },
                  "line 2: the tally of IDLE is not a count"},
      HostileCase{"RisingThatDisagrees",
                  [](const std::string& dir) {
                    Write(dir, Edited([](std::string row) {
                            return Field(row, "rose_strictly", "no");
                          }));
                  },
                  "line 2: rose_strictly disagrees with the tallies"},
      HostileCase{"TalliesOfSomeLevels",
                  [](const std::string& dir) {
                    Write(dir, Edited([](std::string row) {
                            return Field(row, "IDLE", "-");
                          }));
                  },
                  "line 2: tallies of only some levels"},
      HostileCase{"ANameThatSteers",
                  [](const std::string& dir) {
                    Write(dir, Edited([](std::string row) {
                            return Field(row, "setup", "p1\x1b]0;owned\x07");
                          }));
                  },
                  "line 2: a set-up's name the lab never writes"},
      HostileCase{"ANulByte",
                  [](const std::string& dir) {
                    Write(dir, Edited([](std::string row) {
                            return Field(row, "fault", std::string("-\0", 2));
                          }));
                  },
                  "holds a NUL byte"}};
}

INSTANTIATE_TEST_SUITE_P(Folders, Hostile, ::testing::ValuesIn(HostileCases()),
                         CaseName());

// Columns it does not know, such as those a later lab adds, are let be.
TEST(LabCompare, ReadsPastColumnsItDoesNotKnow) {
  Folder folder;
  std::stringstream in(ReadFile(Nice0() + "/runs.tsv"));
  std::string text;
  for (std::string line; std::getline(in, line);) {
    text += line + (text.empty() ? "\twall_seconds\n" : "\t1.25\n");
  }
  Write(folder.path(), text);
  const RunResult lab =
      RunProgram({PRIORITY_LAB, "--compare", Nice0(), folder.path()});
  ASSERT_EQ(lab.exitCode, 0) << lab.err;
  EXPECT_EQ(RowOf(lab.out, "p1-nice0-other-root", "NORMAL").p, 1) << lab.out;
}

TEST(LabCompare, PairsByNameElseEachWithEach) {
  Folder folder;
  std::string text = ReadFile(Nice0() + "/runs.tsv");
  const std::string other = ReadFile(Nice10() + "/runs.tsv");
  text += other.substr(other.find('\n') + 1);  // two set-ups against one
  Write(folder.path(), text);
  const RunResult lab =
      RunProgram({PRIORITY_LAB, "--compare", folder.path(), Nice10()});
  // The nice 10 lab's one set-up is in both: compared.
  EXPECT_EQ(lab.exitCode, 0) << lab.err;
  EXPECT_NE(lab.out.find("\np1-nice10-other-nobody\n"), std::string::npos);
  EXPECT_EQ(lab.out.find("p1-nice0-other-root\n"), std::string::npos);
  // No name in both: each with each, up to 16 pairs; 17 set-ups against
  // one are too many.
  Folder many;
  fs::create_directory(many / "b");
  const std::string row = other.substr(other.find('\n') + 1);
  std::string seventeen = other.substr(0, other.find('\n') + 1);
  for (int setup = 1; setup <= 17; ++setup) {
    std::string renamed = row;
    for (std::size_t at = 0;
         (at = renamed.find("p1-nice10", at)) != std::string::npos; at += 4) {
      renamed.replace(at, 9, "p" + std::to_string(setup) + "-nice10");
    }
    seventeen += renamed;
  }
  Write(many.path(), seventeen);
  Write(many / "b", ReadFile(Nice0() + "/runs.tsv"));
  const RunResult none =
      RunProgram({PRIORITY_LAB, "--compare", many.path(), many / "b"});
  EXPECT_EQ(none.exitCode, 1) << none.out;
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("have no set-up in both, and too many to compare "
                          "each with each"),
            std::string::npos)
      << none.err;
  // 16 are not.
  const std::size_t last = seventeen.find("p17-nice10");
  Write(many.path(), seventeen.substr(0, seventeen.rfind('\n', last) + 1));
  const RunResult sixteen =
      RunProgram({PRIORITY_LAB, "--compare", many.path(), many / "b"});
  EXPECT_EQ(sixteen.exitCode, 0) << sixteen.err;
  EXPECT_NE(sixteen.out.find("\np16-nice10-other-nobody (A) against "
                             "p1-nice0-other-root (B)\n"),
            std::string::npos)
      << sixteen.out;
}

}  // namespace
