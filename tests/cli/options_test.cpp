// SPDX-License-Identifier: MIT
// The tools' one option grammar, on a table of its own: every form of an
// option with a value, flags, operands, "--", --help and --version, and
// the faults it refuses with their messages.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "case_name.h"
#include "identity/source_commit.h"

namespace {

enum Key { kOut, kCount, kFlag, kQuiet };

// --count alone may be given more than once.
constexpr cli::Option kOptions[] = {
    {kOut, "output", 'o', "a file name"},
    {kCount, "count", 'n', "a number", true},
    {kFlag, "flag", 'f', nullptr},
    {kQuiet, "quiet", 'q', nullptr},
};

// Each item as KEY:SPELLED=VALUE, operands as VALUE alone.
std::vector<std::string> Items(const cli::Arguments& arguments) {
  std::vector<std::string> items;
  for (const cli::Argument& item : arguments.items) {
    items.push_back(item.key < 0 ? item.value
                                 : std::to_string(item.key) + ":" +
                                       item.spelled + "=" + item.value);
  }
  return items;
}

struct GrammarCase {
  const char* name;
  bool operands;
  std::vector<std::string> args;
  cli::Outcome outcome;
  std::vector<std::string> items;  // for kRun
  const char* problem;             // for kBad
};

void PrintTo(const GrammarCase& c, std::ostream* os) { *os << c.name; }

class Grammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(Grammar, ReadsTheCommandLine) {
  const GrammarCase& c = GetParam();
  std::vector<std::string> args = {"tool"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const cli::Grammar grammar = {"tool", "usage: tool\n", kOptions,
                                std::size(kOptions), c.operands};
  const cli::Arguments parsed =
      cli::Parse(grammar, static_cast<int>(args.size()), argv.data());
  EXPECT_EQ(parsed.outcome, c.outcome);
  if (c.outcome == cli::Outcome::kRun) {
    EXPECT_EQ(Items(parsed), c.items);
  }
  EXPECT_EQ(parsed.problem, c.problem);
}

using cli::Outcome;

INSTANTIATE_TEST_SUITE_P(
    Cases, Grammar,
    ::testing::Values(
        GrammarCase{"Nothing", false, {}, Outcome::kRun, {}, ""},
        GrammarCase{"LongWithEquals",
                    false,
                    {"--output=a.svg"},
                    Outcome::kRun,
                    {"0:--output=a.svg"},
                    ""},
        GrammarCase{"LongThenValue",
                    false,
                    {"--output", "a.svg"},
                    Outcome::kRun,
                    {"0:--output=a.svg"},
                    ""},
        GrammarCase{"ValueThatLooksLikeAnOption",
                    false,
                    {"--output", "--flag"},
                    Outcome::kRun,
                    {"0:--output=--flag"},
                    ""},
        GrammarCase{"EqualsInTheValue",
                    false,
                    {"--output=a=b"},
                    Outcome::kRun,
                    {"0:--output=a=b"},
                    ""},
        GrammarCase{"EmptyValueAfterEquals",
                    false,
                    {"--output="},
                    Outcome::kRun,
                    {"0:--output="},
                    ""},
        GrammarCase{"ShortThenValue",
                    false,
                    {"-n", "3"},
                    Outcome::kRun,
                    {"1:-n=3"},
                    ""},
        GrammarCase{
            "ShortJoined", false, {"-n3"}, Outcome::kRun, {"1:-n=3"}, ""},
        GrammarCase{"FlagsBundledThenAValue",
                    false,
                    {"-fqn3"},
                    Outcome::kRun,
                    {"2:-f=", "3:-q=", "1:-n=3"},
                    ""},
        GrammarCase{"InOrderRepeated",
                    false,
                    {"--flag", "-n", "1", "--count=2"},
                    Outcome::kRun,
                    {"2:--flag=", "1:-n=1", "1:--count=2"},
                    ""},
        GrammarCase{"SecondOutput",
                    false,
                    {"-o", "a.svg", "-o", "b.svg"},
                    Outcome::kBad,
                    {},
                    "only one -o"},
        GrammarCase{"SecondOutputSpelledAnotherWay",
                    false,
                    {"-oa.svg", "--output=b.svg"},
                    Outcome::kBad,
                    {},
                    "only one --output"},
        GrammarCase{"SecondOutputWithAnEmptyValue",
                    false,
                    {"--output=", "--output="},
                    Outcome::kBad,
                    {},
                    "only one --output"},
        GrammarCase{"SecondFlag",
                    false,
                    {"--flag", "-q", "--flag"},
                    Outcome::kBad,
                    {},
                    "only one --flag"},
        GrammarCase{"SecondFlagInABundle",
                    false,
                    {"-fqf"},
                    Outcome::kBad,
                    {},
                    "only one -f"},
        GrammarCase{"SecondFlagBeforeHelpInABundle",
                    false,
                    {"-ffh"},
                    Outcome::kBad,
                    {},
                    "only one -f"},
        GrammarCase{"SecondFlagBeforeAnUnknownInABundle",
                    false,
                    {"-ffx"},
                    Outcome::kBad,
                    {},
                    "only one -f"},
        GrammarCase{"SecondOutputBeforeHelp",
                    false,
                    {"-o", "a", "-o", "b", "--help"},
                    Outcome::kBad,
                    {},
                    "only one -o"},
        GrammarCase{"HelpBeforeASecondOutput",
                    false,
                    {"--help", "-o", "a", "-o", "b"},
                    Outcome::kHelp,
                    {},
                    ""},
        GrammarCase{"SecondOutputBeforeAnUnknown",
                    false,
                    {"-o", "a", "-o", "b", "--bogus"},
                    Outcome::kBad,
                    {},
                    "only one -o"},
        GrammarCase{"SecondOutputAfterDoubleDashIsAnOperand",
                    true,
                    {"-o", "a", "--", "-o", "b"},
                    Outcome::kRun,
                    {"0:-o=a", "-o", "b"},
                    ""},
        GrammarCase{"OperandsAmongOptions",
                    true,
                    {"a", "-f", "-", "b"},
                    Outcome::kRun,
                    {"a", "2:-f=", "-", "b"},
                    ""},
        GrammarCase{"DoubleDashEndsOptions",
                    true,
                    {"-f", "--", "--flag", "-n", "--"},
                    Outcome::kRun,
                    {"2:-f=", "--flag", "-n", "--"},
                    ""},
        GrammarCase{"EmptyOperand", true, {""}, Outcome::kRun, {""}, ""},
        GrammarCase{"Help", false, {"--help"}, Outcome::kHelp, {}, ""},
        GrammarCase{"ShortHelp", false, {"-h"}, Outcome::kHelp, {}, ""},
        GrammarCase{"HelpInABundle", false, {"-fh"}, Outcome::kHelp, {}, ""},
        GrammarCase{"Version", false, {"--version"}, Outcome::kVersion, {}, ""},
        GrammarCase{"FirstOfHelpAndVersion",
                    false,
                    {"--version", "--help"},
                    Outcome::kVersion,
                    {},
                    ""},
        GrammarCase{"HelpAfterDoubleDashIsAnOperand",
                    true,
                    {"--", "--help"},
                    Outcome::kRun,
                    {"--help"},
                    ""},
        GrammarCase{"HelpBeforeAnUnexpectedArgument",
                    false,
                    {"extra", "--help"},
                    Outcome::kHelp,
                    {},
                    ""},
        GrammarCase{"UnknownBeforeHelp",
                    false,
                    {"--bogus", "--help"},
                    Outcome::kBad,
                    {},
                    "unknown option --bogus"},
        GrammarCase{"UnknownLong",
                    false,
                    {"--outputs=x"},
                    Outcome::kBad,
                    {},
                    "unknown option --outputs=x"},
        GrammarCase{"NoAbbreviation",
                    false,
                    {"--out", "x"},
                    Outcome::kBad,
                    {},
                    "unknown option --out"},
        GrammarCase{"UnknownShort",
                    false,
                    {"-x"},
                    Outcome::kBad,
                    {},
                    "unknown option -x"},
        GrammarCase{"UnknownInABundle",
                    false,
                    {"-fx"},
                    Outcome::kBad,
                    {},
                    "unknown option -fx"},
        GrammarCase{"UnknownEscaped",
                    false,
                    {"--\x1b]0;x\a\xff"},
                    Outcome::kBad,
                    {},
                    "unknown option --\\x1b]0;x\\x07\\xff"},
        GrammarCase{"LongValueMissing",
                    false,
                    {"-f", "--output"},
                    Outcome::kBad,
                    {},
                    "--output needs a file name"},
        GrammarCase{"ShortValueMissing",
                    false,
                    {"-n"},
                    Outcome::kBad,
                    {},
                    "-n needs a number"},
        GrammarCase{"FlagGivenAValue",
                    false,
                    {"--flag=yes"},
                    Outcome::kBad,
                    {},
                    "--flag takes no value"},
        GrammarCase{"VersionGivenAValue",
                    false,
                    {"--version=2"},
                    Outcome::kBad,
                    {},
                    "--version takes no value"},
        GrammarCase{"UnexpectedArgument",
                    false,
                    {"-f", "extra", "more"},
                    Outcome::kBad,
                    {},
                    "unexpected argument extra"},
        GrammarCase{"UnexpectedAfterDoubleDash",
                    false,
                    {"--", "--flag"},
                    Outcome::kBad,
                    {},
                    "unexpected argument --flag"},
        GrammarCase{"UnexpectedEmptyArgument",
                    false,
                    {""},
                    Outcome::kBad,
                    {},
                    "unexpected argument ''"},
        GrammarCase{"UnexpectedArgumentEscaped",
                    false,
                    {"a\nb\x9b"},
                    Outcome::kBad,
                    {},
                    "unexpected argument a\\nb\\x9b"}),
    CaseName());

TEST(Version, FirstLineIsTheNameAndTheProjectsVersion) {
  const std::string text = cli::VersionText("tool");
  EXPECT_EQ(text.substr(0, text.find('\n')),
            std::string("tool ") + PRIORITY_TRACE_VERSION_TEXT);
  EXPECT_EQ(std::string(cli::Version()), PRIORITY_TRACE_VERSION_TEXT);
}

// The second line names the commit the build is of, and says whether the
// tree had changes or the build is of no checkout.
TEST(Version, SecondLineIsTheCommit) {
  const std::string text = cli::VersionText("tool");
  const std::size_t from = text.find('\n') + 1;
  const std::string line = text.substr(from, text.find('\n', from) - from);
  const std::string commit = identity::SourceCommit();
  if (commit == "unknown") {
    EXPECT_EQ(line, "commit unknown (not built from a git checkout)");
  } else if (identity::SourceTreeChanged()) {
    EXPECT_EQ(line,
              "commit " + commit + " (with changes to the tracked files)");
  } else {
    EXPECT_EQ(line, "commit " + commit);
  }
}

}  // namespace
