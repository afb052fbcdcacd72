// SPDX-License-Identifier: MIT
// The identity each program holds in its file: read back strictly, found
// in a file's bytes however they come in blocks, and held by every program
// of ours, with the commit --version names.
#include "identity/identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "case_name.h"
#include "identity/source_commit.h"
#include "read_file.h"
#include "subprocess.h"
#include "text/fields.h"

namespace {

using identity::BuildIdentity;
using identity::IdentityScanner;
using identity::ParseIdentity;

const std::string kHash = "0123456789abcdef0123456789abcdef01234567";

struct ParseCase {
  const char* name;
  std::string rest;  // after the prefix
  bool good;
  const char* program;
  const char* version;
  std::string commit;
  bool changes;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, TakesOnlyAnIdentity) {
  const ParseCase& c = GetParam();
  BuildIdentity found;
  ASSERT_EQ(ParseIdentity(c.rest, found), c.good) << c.rest;
  if (!c.good) return;
  EXPECT_EQ(found.text, identity::kPrefix + c.rest);
  EXPECT_EQ(found.name, c.program);
  EXPECT_EQ(found.version, c.version);
  EXPECT_EQ(found.commit, c.commit);
  EXPECT_EQ(found.changes, c.changes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Parse,
    ::testing::Values(
        ParseCase{"OfACommit", "priority-trace 1.3.0 " + kHash, true,
                  "priority-trace", "1.3.0", kHash, false},
        ParseCase{"WithChanges", "trace-plot 1.3.0 " + kHash + "+changes", true,
                  "trace-plot", "1.3.0", kHash, true},
        ParseCase{"Unknown", "priority-lab 2.0.10 unknown", true,
                  "priority-lab", "2.0.10", "unknown", false},
        ParseCase{"OfASha256Repository",
                  "priority-levels 1.3.0 " + kHash + kHash.substr(0, 24), true,
                  "priority-levels", "1.3.0", kHash + kHash.substr(0, 24),
                  false},
        ParseCase{"Empty", "", false, "", "", "", false},
        ParseCase{"NoCommit", "priority-trace 1.3.0", false, "", "", "", false},
        ParseCase{"AWordMore", "priority-trace 1.3.0 unknown x", false, "", "",
                  "", false},
        ParseCase{"TwoSpaces", "priority-trace  1.3.0 unknown", false, "", "",
                  "", false},
        ParseCase{"ShortHash", "priority-trace 1.3.0 0123abc", false, "", "",
                  "", false},
        ParseCase{
            "UpperCaseHash",
            "priority-trace 1.3.0 0123456789ABCDEF0123456789abcdef01234567",
            false, "", "", "", false},
        ParseCase{"UnknownWithChanges", "priority-trace 1.3.0 unknown+changes",
                  false, "", "", "", false},
        ParseCase{"OnlyChanges", "priority-trace 1.3.0 +changes", false, "", "",
                  "", false},
        ParseCase{"AVersionOfLetters", "priority-trace v1 unknown", false, "",
                  "", "", false},
        ParseCase{"ANameOfCapitals", "Priority 1.3.0 unknown", false, "", "",
                  "", false},
        ParseCase{"ALineEnd", "priority-trace 1.3.0 unknown\n", false, "", "",
                  "", false},
        ParseCase{"TooLong", std::string(180, 'a') + " 1.3.0 unknown", false,
                  "", "", "", false}),
    CaseName());

// The bytes of a file: other text, the prefix alone (as a reader holds
// it), then the identity, in blocks of each size; the first identity
// whole is found, wherever a block ends.
TEST(Scanner, FindsTheIdentityAcrossBlocks) {
  const std::string identity =
      identity::kPrefix + std::string("priority-trace 1.3.0 ") + kHash;
  const std::string bytes = std::string(1000, 'x') + '\0' + identity::kPrefix +
                            '\0' + std::string(300, 'y') + identity::kPrefix +
                            "not one\0" + identity + '\0' + identity::kPrefix +
                            "priority-lab 9.9 unknown\0";
  for (std::size_t block = 1; block <= bytes.size();
       block += block < 64 ? 1 : 97) {
    IdentityScanner scanner;
    for (std::size_t at = 0; at < bytes.size(); at += block) {
      scanner.Feed(bytes.data() + at, std::min(block, bytes.size() - at));
    }
    ASSERT_TRUE(scanner.Found()) << "blocks of " << block;
    EXPECT_EQ(scanner.Identity().text, identity) << "blocks of " << block;
  }
}

TEST(Scanner, FindsNoneWhereNoneIsWhole) {
  const std::vector<std::string> files = {
      "", "#!/bin/sh\nexec priority-trace \"$@\"\n",
      identity::kPrefix +
          std::string("priority-trace 1.3.0 unknown"),  // no NUL
      identity::kPrefix + std::string(identity::kLongest, 'a') + '\0',
      std::string("priority-trace-build priority-trace 1.3.0 unknown") + '\0'};
  for (const std::string& bytes : files) {
    IdentityScanner scanner;
    scanner.Feed(bytes.data(), bytes.size());
    EXPECT_FALSE(scanner.Found()) << bytes;
  }
}

// The commit the build names is the checkout's, as git tells this test,
// and so is whether its tracked files have changes (the tests run on the
// tree they were built from).
TEST(SourceCommit, IsTheCheckoutsOwn) {
  const RunResult head = RunProgram(
      {"git", "-C", PROJECT_SOURCE_DIR, "rev-parse", "--verify", "HEAD"});
  const RunResult top = RunProgram(
      {"git", "-C", PROJECT_SOURCE_DIR, "rev-parse", "--show-toplevel"});
  // Run as another account than built it (tests/run-as-nobody.sh), git
  // may refuse the checkout that the build read.
  if (head.exitCode != 0 || top.exitCode != 0) {
    GTEST_SKIP() << "the sources are no git checkout git reads for this "
                    "account: "
                 << head.err;
  }
  EXPECT_EQ(identity::SourceCommit() + std::string("\n"), head.out);
  const RunResult status =
      RunProgram({"git", "-C", PROJECT_SOURCE_DIR, "--no-optional-locks",
                  "status", "--porcelain", "--untracked-files=no"});
  ASSERT_EQ(status.exitCode, 0) << status.err;
  EXPECT_EQ(identity::SourceTreeChanged(), !status.out.empty()) << status.out;
  EXPECT_EQ(identity::SourceCommitText(),
            std::string(identity::SourceCommit()) +
                (status.out.empty() ? "" : "+changes"));
}

// Each program of ours holds its own identity, of this version and the
// commit --version names: IDENTIFIED_PROGRAMS is "NAME=PATH|NAME=PATH...".
TEST(Programs, HoldTheirIdentity) {
  const std::string commit = identity::SourceCommitText();
  int programs = 0;
  for (const std::string& entry : SplitFields(IDENTIFIED_PROGRAMS, '|')) {
    const std::string name = entry.substr(0, entry.find('='));
    const std::string path = entry.substr(entry.find('=') + 1);
    const std::string bytes = ReadFile(path);
    IdentityScanner scanner;
    scanner.Feed(bytes.data(), bytes.size());
    ASSERT_TRUE(scanner.Found()) << path;
    EXPECT_EQ(scanner.Identity().text, identity::kPrefix + name + " " +
                                           PRIORITY_TRACE_VERSION_TEXT + " " +
                                           commit);
    ++programs;
  }
  EXPECT_GE(programs, 1);
}

}  // namespace
