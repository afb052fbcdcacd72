// SPDX-License-Identifier: MIT
// The one option grammar as each tool answers it: --help, --version, the
// usage error's two lines and status, a second of an option refused alike,
// a value out of its range told alike, and every form of an option with a
// value doing what the plain form does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "priority-lab/support/lab_expect.h"
#include "read_file.h"
#include "subprocess.h"

namespace {

struct Tool {
  const char* name;
  const char* path;
};

const Tool kTracePlot = {"trace-plot", TRACE_PLOT};
const Tool kLevels = {"priority-levels", PRIORITY_LEVELS};
const Tool kLab = {"priority-lab", PRIORITY_LAB};

std::string TryHelp(const Tool& tool) {
  return std::string("Try '") + tool.name + " --help' for more information.\n";
}

struct AnswerCase {
  const char* name;
  Tool tool;
  std::vector<std::string> args;
  int exitCode;
  std::string outStart;  // what standard output begins with
  std::string err;       // all of standard error
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, AsTheGrammarSays) {
  const AnswerCase& c = GetParam();
  std::vector<std::string> command = {c.tool.path};
  command.insert(command.end(), c.args.begin(), c.args.end());
  const RunResult run = RunProgram(command);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart);
  if (c.outStart.empty()) {
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(run.err, c.err);
}

// "NAME: problem" and the pointer to --help, exit 2, nothing on stdout.
AnswerCase Bad(const char* name, const Tool& tool,
               std::vector<std::string> args, const std::string& problem) {
  return {name,
          tool,
          std::move(args),
          2,
          "",
          std::string(tool.name) + ": " + problem + "\n" + TryHelp(tool)};
}

AnswerCase Good(const char* name, const Tool& tool,
                std::vector<std::string> args, const std::string& outStart) {
  return {name, tool, std::move(args), 0, outStart, ""};
}

const std::string kVersionLine = " " PRIORITY_TRACE_VERSION_TEXT "\n";

INSTANTIATE_TEST_SUITE_P(
    EveryTool, Answers,
    ::testing::Values(
        Good("TracePlotVersion", kTracePlot, {"--version"},
             "trace-plot" + kVersionLine),
        Good("LevelsVersion", kLevels, {"--version"},
             "priority-levels" + kVersionLine),
        Good("LabVersion", kLab, {"--version"}, "priority-lab" + kVersionLine),
        Good("TracePlotHelp", kTracePlot, {"--help"}, "usage: trace-plot "),
        Good("LevelsHelp", kLevels, {"-h"}, "usage: priority-levels "),
        Good("LabHelp", kLab, {"--help"}, "usage: priority-lab "),
        Good("LabVersionAfterOptions", kLab, {"-n", "3", "--version"},
             "priority-lab" + kVersionLine),
        Good("LevelsHelpBeforeAnArgument", kLevels, {"extra", "--help"},
             "usage: priority-levels "),
        Bad("TracePlotUnknown", kTracePlot, {"--bogus"},
            "unknown option --bogus"),
        Bad("LevelsUnknown", kLevels, {"-x"}, "unknown option -x"),
        Bad("LabUnknown", kLab, {"--runs=2", "--bogus=1"},
            "unknown option --bogus=1"),
        Bad("TracePlotVersionWithAValue", kTracePlot, {"--version=1"},
            "--version takes no value"),
        Bad("LevelsFlagWithAValue", kLevels, {"--tsv=yes"},
            "--tsv takes no value"),
        Bad("TracePlotValueMissing", kTracePlot, {"--summary", "--model"},
            "--model needs a file name"),
        Bad("TracePlotEmptyModel", kTracePlot, {"--summary", "--model="},
            "--model needs a file name"),
        Bad("LabValueMissing", kLab, {"--output"}, "--output needs a value"),
        Bad("LabLongRunsRefused", kLab, {"--runs=0"},
            "--runs takes a number of runs from 1 to 10000, not \"0\""),
        Bad("LabJoinedRunsRefused", kLab, {"-n1x"},
            "-n takes a number of runs from 1 to 10000, not \"1x\""),
        Bad("LabOrderRefused", kLab, {"--order", "random"},
            "--order takes interleaved or blocks, not \"random\""),
        Bad("LevelsUnexpected", kLevels, {"tsv"}, "unexpected argument tsv"),
        Bad("LevelsUnexpectedAfterDoubleDash", kLevels, {"--", "--tsv"},
            "unexpected argument --tsv"),
        Bad("LabUnexpected", kLab, {"-n", "2", "lab-folder"},
            "unexpected argument lab-folder"),
        Bad("LabUnexpectedEscaped", kLab, {"\x1b]0;x\a"},
            "unexpected argument \\x1b]0;x\\x07"),
        Bad("LabUserNeedsRootOrAnAccount", kLab, {"--user="},
            "--user needs an account"),
        Bad("LabBesideRefused", kLab, {"--beside=0,1@bogus"},
            "--beside takes N, N@session, N@nice=K or N@cgroup=WEIGHT, not "
            "\"1@bogus\""),
        Bad("LabBesideOnce", kLab, {"--beside", "1", "--beside", "2"},
            "only one --beside"),
        Bad("LabAutogroupRefused", kLab, {"--autogroup", "on,maybe"},
            "--autogroup takes on and off, not \"maybe\"")),
    CaseName());

// A second of any option is refused alike in every tool, whether it takes a
// value, a list or none, however either is spelled, and before a value is
// read: nothing keeps the first or the last.
AnswerCase Twice(const char* name, const Tool& tool,
                 std::vector<std::string> args, const std::string& second) {
  return Bad(name, tool, std::move(args), "only one " + second);
}

INSTANTIATE_TEST_SUITE_P(
    Repeated, Answers,
    ::testing::Values(
        Twice("TracePlotOutput", kTracePlot, {"-o", "a.svg", "-o", "b.svg"},
              "-o"),
        Twice("TracePlotOutputSpelledTwoWays", kTracePlot,
              {"-oa.svg", "--output=b.svg"}, "--output"),
        Twice("TracePlotModel", kTracePlot,
              {"--summary", "--model", "a.tsv", "--model=b.tsv"}, "--model"),
        Twice("TracePlotFilesFrom", kTracePlot,
              {"--files-from", "a", "--files-from", "b"}, "--files-from"),
        Twice("TracePlotStats", kTracePlot, {"--stats", "--stats"}, "--stats"),
        Twice("TracePlotTsv", kTracePlot, {"--summary", "--tsv", "--tsv"},
              "--tsv"),
        Twice("TracePlotBeforeHelp", kTracePlot,
              {"-o", "a", "-o", "b", "--help"}, "-o"),
        Twice("LevelsTsv", kLevels, {"--tsv", "--tsv"}, "--tsv"),
        Twice("LevelsTsvBeforeAnArgument", kLevels, {"--tsv", "--tsv", "x"},
              "--tsv"),
        Twice("LabUser", kLab, {"--user", "nobody", "--user", "root"},
              "--user"),
        Twice("LabProgram", kLab, {"--program", "/a", "--program", "/b"},
              "--program"),
        Twice("LabLevels", kLab, {"--levels=/a", "--levels=/b"}, "--levels"),
        Twice("LabRunsShortThenLong", kLab, {"-n", "2", "--runs=3"}, "--runs"),
        Twice("LabOutput", kLab, {"-o", "a", "-ob"}, "-o"),
        Twice("LabProcessorsList", kLab,
              {"--processors", "1,2", "--processors", "3"}, "--processors"),
        Twice("LabNiceBeforeItsValueIsRead", kLab,
              {"--nice", "99", "--nice", "0"}, "--nice"),
        Twice("LabPolicy", kLab, {"--policy", "batch", "--policy", "idle"},
              "--policy"),
        Twice("LabOrder", kLab, {"--order", "blocks", "--order", "blocks"},
              "--order"),
        Twice("LabTimeout", kLab, {"--timeout", "1", "--timeout", "2"},
              "--timeout"),
        Twice("LabCompare", kLab, {"--compare", "a", "b", "--compare"},
              "--compare"),
        Twice("LabCompareOutput", kLab,
              {"--compare", "a", "b", "-o", "x.svg", "-o", "y.svg"}, "-o")),
    CaseName());

// --help first is answered, whatever repeats after it.
INSTANTIATE_TEST_SUITE_P(
    RepeatedAfterHelp, Answers,
    ::testing::Values(Good("TracePlot", kTracePlot,
                           {"--help", "-o", "a", "-o", "b"},
                           "usage: trace-plot "),
                      Good("Levels", kLevels, {"-h", "--tsv", "--tsv"},
                           "usage: priority-levels "),
                      Good("Lab", kLab, {"--version", "-n", "1", "-n", "2"},
                           "priority-lab" + kVersionLine)),
    CaseName());

// A value out of its range, in the one wording of every tool: "OPTION takes
// WHAT from LEAST to MOST, not "VALUE"", a list's first bad item named.
AnswerCase OutOfRange(const char* name, const Tool& tool,
                      std::vector<std::string> args, const std::string& option,
                      const std::string& what, const std::string& range,
                      const std::string& value) {
  return Bad(
      name, tool, std::move(args),
      option + " takes " + what + " from " + range + ", not \"" + value + "\"");
}

const std::string kProcessors = "a number of processors";
const std::string kProcessorsOrAll = "\"all\" or a number of processors";
const std::string kProcessorRange = "1 to 8192";

INSTANTIATE_TEST_SUITE_P(
    Ranges, Answers,
    ::testing::Values(
        OutOfRange("TracePlotProcessorsNegative", kTracePlot,
                   {"--summary", "--model", "m.tsv", "--processors=-1"},
                   "--processors", kProcessors, kProcessorRange, "-1"),
        OutOfRange("TracePlotProcessorsFraction", kTracePlot,
                   {"--summary", "--model", "m.tsv", "--processors", "1.5"},
                   "--processors", kProcessors, kProcessorRange, "1.5"),
        OutOfRange("LabNoProcessors", kLab, {"--processors", "0"},
                   "--processors", kProcessorsOrAll, kProcessorRange, "0"),
        OutOfRange("LabMoreProcessorsThanAKernelHolds", kLab,
                   {"--processors=1,8193"}, "--processors", kProcessorsOrAll,
                   kProcessorRange, "8193"),
        OutOfRange("LabProcessorsEmptyItem", kLab, {"--processors", "1,,2"},
                   "--processors", kProcessorsOrAll, kProcessorRange, ""),
        OutOfRange("LabProcessorsWord", kLab, {"--processors", "all,every"},
                   "--processors", kProcessorsOrAll, kProcessorRange, "every"),
        OutOfRange("LabNiceTooHigh", kLab, {"--nice", "0,20"}, "--nice",
                   "nice values", "-20 to 19", "20"),
        OutOfRange("LabNiceTooLow", kLab, {"--nice=-21"}, "--nice",
                   "nice values", "-20 to 19", "-21"),
        OutOfRange("LabNiceSigned", kLab, {"--nice", "+1"}, "--nice",
                   "nice values", "-20 to 19", "+1"),
        OutOfRange("LabNiceEscaped", kLab, {"--nice", "0,\x1b[2J"}, "--nice",
                   "nice values", "-20 to 19", "\\x1b[2J"),
        OutOfRange("LabTimeoutLongerThanAWeek", kLab, {"--timeout", "604801"},
                   "--timeout", "seconds", "1 to 604800", "604801")),
    CaseName());

// The usage gives each range that a value out of it is refused by.
TEST(EveryTool, HelpGivesTheRanges) {
  const struct {
    Tool tool;
    std::vector<std::string> ranges;
  } cases[] = {
      {kTracePlot, {"--processors N (" + kProcessorRange}},
      {kLab,
       {"RUNS    runs per set-up, 1 to 10000",
        "processor counts, " + kProcessorRange, "nice values, -20 to 19"}},
  };
  for (const auto& c : cases) {
    const RunResult run = RunProgram({c.tool.path, "--help"});
    ASSERT_EQ(run.exitCode, 0) << c.tool.name;
    for (const std::string& range : c.ranges) {
      EXPECT_NE(run.out.find(range), std::string::npos)
          << c.tool.name << ": " << range;
    }
  }
}

// --help and --version that cannot be written: a failure, and why.
TEST(EveryTool, ALostHelpOrVersionIsAWriteError) {
  RunOptions full;
  full.stdoutPath = "/dev/full";
  for (const Tool& tool : {kTracePlot, kLevels, kLab}) {
    for (const char* option : {"--help", "--version"}) {
      const RunResult run = RunProgram({tool.path, option}, full);
      EXPECT_EQ(run.exitCode, 1) << tool.name << " " << option;
      EXPECT_EQ(run.err, std::string(tool.name) +
                             ": write error: No space left on device\n")
          << tool.name << " " << option;
    }
  }
}

// After "--", what looks like an option is a report's name.
TEST(TracePlotOptions, DoubleDashMakesTheRestReports) {
  const RunResult run = RunProgram({TRACE_PLOT, "--stats", "--", "--help"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "trace-plot: --help: No such file or directory\n");
  EXPECT_EQ(run.out, "");
}

// Every spelling of -o and --model writes what the plain one writes.
TEST(TracePlotOptions, EveryFormOfAValueDoesTheSame) {
  Folder folder;
  const std::string report = TRACE_PLOT_FIXTURES "/good-few-entries.txt";
  const std::string model = TRACE_PLOT_FIXTURES "/levels-root-nice0.tsv";
  const std::string out = folder / "out.svg";
  const std::vector<std::vector<std::string>> forms = {
      {"-o", out, "--model", model},
      {"-o" + out, "--model=" + model},
      {"--output", out, "--model", model},
      {"--output=" + out, "--model=" + model},
  };
  std::string first;
  for (const std::vector<std::string>& form : forms) {
    std::vector<std::string> command = {TRACE_PLOT, "--summary", report};
    command.insert(command.end(), form.begin(), form.end());
    const RunResult run = RunProgram(command);
    ASSERT_EQ(run.exitCode, 0) << form[0] << ": " << run.err;
    const std::string drawn = ReadFile(out);
    EXPECT_NE(drawn.find("</svg>"), std::string::npos) << form[0];
    if (first.empty()) first = drawn;
    EXPECT_EQ(drawn, first) << form[0];
  }
}

// The lab's runs and folder in each form, --processors=1 among them.
struct LabForm {
  const char* name;
  std::vector<std::string> args;  // DIR stands for the folder
};

void PrintTo(const LabForm& c, std::ostream* os) { *os << c.name; }

class LabOptions : public ::testing::TestWithParam<LabForm> {};

TEST_P(LabOptions, RunTwiceOnOneProcessorIntoTheFolder) {
  Folder folder;
  const std::string dir = folder / "lab";
  std::vector<std::string> command = {PRIORITY_LAB, "--nice",     "0",
                                      "--program",  LAB_STAND_IN, "--levels",
                                      LAB_STAND_IN};
  for (const std::string& arg : GetParam().args) {
    const std::size_t at = arg.find("DIR");
    command.push_back(at == std::string::npos
                          ? arg
                          : arg.substr(0, at) + dir + arg.substr(at + 3));
  }
  const RunResult lab = RunProgram(command);
  ASSERT_EQ(lab.exitCode, 0) << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 2u);
  for (const Row& row : rows) EXPECT_EQ(row.at("processors"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LabOptions,
    ::testing::Values(
        LabForm{"Short", {"-n", "2", "-o", "DIR", "--processors", "1"}},
        LabForm{"ShortJoined", {"-n2", "-oDIR", "--processors", "1"}},
        LabForm{"Long",
                {"--runs", "2", "--output", "DIR", "--processors", "1"}},
        LabForm{"LongWithEquals",
                {"--runs=2", "--output=DIR", "--processors=1"}}),
    CaseName());

}  // namespace
