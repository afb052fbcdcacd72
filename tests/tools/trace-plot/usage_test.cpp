// SPDX-License-Identifier: MIT
// trace-plot's usage: each misuse with its status and its first line, what
// comes from outside escaped in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

// Runs trace-plot once for each case in the table at the end and checks how it leaves: its exit
// status and the first line of its standard error, and for status 0 also the start of its standard
// output. Each UsageCase carries the arguments and the expected results, so a new misuse needs a
// new row and no new test body. The cases share no state, and each one starts its own process.
struct UsageCase {
  const char* name;
  // Arguments after the program name, one string each. They may hold control bytes or a line
  // break, as the escaping cases do.
  std::vector<std::string> args;
  // 0 for help, 2 for arguments that are wrong in themselves, 1 when a named file can't be opened.
  int exitCode;
  // Compared whole, without its line break; "" in the help cases expects an empty first line.
  const char* err;  // first line
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UsageCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, ExitsWithItsStatus) {
  std::vector<std::string> command = {TRACE_PLOT};
  // GetParam() returns a reference to the one stored case, so both iterators belong to the same
  // vector.
  command.insert(command.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult run = RunProgram(command);
  // EXPECT rather than ASSERT, so that a wrong status still lets the message be compared and
  // shown.
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  // With no line break, find gives npos and substr keeps the whole text. Later lines of the error
  // output are not checked.
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), GetParam().err);
  if (GetParam().exitCode == 0) {
    // rfind with position 0 can match only at the start, so this is a prefix test; anything else
    // gives npos.
    EXPECT_EQ(run.out.rfind("usage: trace-plot", 0), 0u);
  }
}

// The names made by the last argument must be unique and hold only letters, digits and
// underscores. In the escaping cases the argument holds the real byte and the expected text its
// spelling: the single byte \x1b comes back as the four characters "\\x1b". A line break left raw
// would also cut the first line short, at "--output", and fail the case. A hex escape takes in
// every hex digit after it, so the character that follows one in a literal matters. Both sides of
// the processor range are tried, with 0 and 8193.
INSTANTIATE_TEST_SUITE_P(
    Cases, Usage,
    ::testing::Values(
        UsageCase{"Help", {"--help"}, 0, ""},
        UsageCase{"ShortHelp", {"-h"}, 0, ""},
        UsageCase{"UnknownOption", {"-x"}, 2, "trace-plot: unknown option -x"},
        UsageCase{"FilesFromWithoutAName",
                  {"--files-from"},
                  2,
                  "trace-plot: --files-from needs a file name"},
        UsageCase{"FilesFromAnEmptyName",
                  {"--files-from="},
                  2,
                  "trace-plot: --files-from needs a file name"},
        UsageCase{"TwoLists",
                  {"--files-from", "a", "--files-from=b"},
                  2,
                  "trace-plot: only one --files-from"},
        UsageCase{
            "OutputWithoutName", {"-o"}, 2, "trace-plot: -o needs a file name"},
        UsageCase{"TwoOutputs",
                  {"-o", "a.svg", "-o", "b.svg"},
                  2,
                  "trace-plot: only one -o"},
        UsageCase{"StatsWithAPicture",
                  {"--stats", "-o", "a.svg"},
                  2,
                  "trace-plot: -o is for the picture; figures go to standard "
                  "output"},
        UsageCase{"TsvWithoutSummary",
                  {"--tsv"},
                  2,
                  "trace-plot: --tsv goes with --summary"},
        UsageCase{"TsvWithAFigure",
                  {"--summary", "--tsv", "-o", "a.svg"},
                  2,
                  "trace-plot: --tsv is a table for standard output; -o draws "
                  "a figure"},
        UsageCase{"ModelWithoutSummary",
                  {"--stats", "--model", "m.tsv"},
                  2,
                  "trace-plot: --model goes with --summary"},
        UsageCase{"ProcessorsWithoutAModel",
                  {"--summary", "--processors", "2"},
                  2,
                  "trace-plot: --processors goes with --model"},
        UsageCase{"NoProcessors",
                  {"--summary", "--model", "m.tsv", "--processors", "0"},
                  2,
                  "trace-plot: --processors takes a number of processors "
                  "from 1 to 8192, not \"0\""},
        UsageCase{"MoreProcessorsThanAKernelHolds",
                  {"--summary", "--model", "m.tsv", "--processors=8193"},
                  2,
                  "trace-plot: --processors takes a number of processors "
                  "from 1 to 8192, not \"8193\""},
        UsageCase{"ProcessorsTwice",
                  {"--summary", "--model", "m.tsv", "--processors", "2",
                   "--processors", "3"},
                  2,
                  "trace-plot: only one --processors"},
        UsageCase{"StatsAndSummary",
                  {"--stats", "--summary"},
                  2,
                  "trace-plot: only one of --stats, --summary"},
        UsageCase{"MissingReport",
                  {"/nonexistent/r.txt"},
                  1,
                  "trace-plot: /nonexistent/r.txt: No such file or directory"},
        UsageCase{
            "OutputFolderMissing",
            {TRACE_PLOT_FIXTURES "/good-few-entries.txt", "-o",
             "/nonexistent/out.svg"},
            1,
            "trace-plot: /nonexistent/out.svg: No such file or directory"},
        // What comes from outside is escaped in every message.
        UsageCase{"UnknownOptionWithATitleSequence",
                  {"-\x1b]0;PWNED\x07"},
                  2,
                  "trace-plot: unknown option -\\x1b]0;PWNED\\x07"},
        UsageCase{"UnknownOutputOptionWithALineBreak",
                  {"--output\n\x1b[2J"},
                  2,
                  "trace-plot: unknown option --output\\n\\x1b[2J"},
        UsageCase{"MissingReportWithATitleSequence",
                  {"/nonexistent/\x1b]0;PWNED\x07.txt"},
                  1,
                  "trace-plot: /nonexistent/\\x1b]0;PWNED\\x07.txt: No such "
                  "file or directory"},
        UsageCase{"MissingModelWithC1Controls",
                  {"--summary", "--model", "/nonexistent/\xc2\x9b\x9b.tsv"},
                  1,
                  "trace-plot: /nonexistent/\\xc2\\x9b\\x9b.tsv: No such file "
                  "or directory"},
        UsageCase{"OutputFolderMissingWithDeleteAndAStrayByte",
                  {TRACE_PLOT_FIXTURES "/good-few-entries.txt", "-o",
                   "/nonexistent/\x7f\xff.svg"},
                  1,
                  "trace-plot: /nonexistent/\\x7f\\xff.svg: No such file or "
                  "directory"}),
    CaseName());

}  // namespace
