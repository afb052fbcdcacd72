// SPDX-License-Identifier: MIT
// Reports named other than one by one: a folder's files, and lists of
// names, read in their order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "read_file.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

// Reports named other than one by one: a folder's files, and lists of names.
// The script runs in a folder holding reports a.txt, b.txt and sub/c.txt
// (FOLDER in what is expected), with $1 trace-plot; each run gives --stats,
// whose first column names the reports read, in order.
struct NamingCase {
  const char* name;
  // Joined after `cd "$0" && ` and run by sh, so the names in it are relative to the folder, and
  // messages show them just as the script wrote them.
  std::string script;
  int exitCode;
  std::vector<std::string> read;  // in the order --stats gives them
  // Compared with the whole of standard error, not just its start, so a case with "" also demands
  // silence.
  std::string err;
};

// GoogleTest finds this by argument lookup and shows the case's name where it would otherwise dump
// the struct.
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }

class NamedReports : public ::testing::TestWithParam<NamingCase> {};

TEST_P(NamedReports, AreReadInTheirOrder) {
  const NamingCase& c = GetParam();
  Folder folder;
  // All three reports get the same text, so only the name column can tell them apart.
  const std::string good = ReadFile(Fixture("good-few-entries.txt"));
  // mkdir makes no parents, so reports must come before reports/sub. The folder empty stands
  // beside reports, where reading reports does not meet it unless a script links to it.
  mkdir((folder / "reports").c_str(), 0755);
  mkdir((folder / "reports/sub").c_str(), 0755);
  mkdir((folder / "empty").c_str(), 0755);
  // b.txt is made before a.txt, so reading in order of creation would not pass for reading by
  // name.
  for (const char* name :
       {"reports/b.txt", "reports/a.txt", "reports/sub/c.txt"}) {
    std::ofstream(folder / name) << good;
  }
  // sh -c takes the first word after the script as $0 and the next as $1. The cd happens in the
  // child and leaves the test's own folder alone.
  const RunResult run = RunProgram(
      {"sh", "-c", "cd \"$0\" && " + c.script, folder.path(), TRACE_PLOT});
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  std::string expected = c.err;
  // Each search starts again from the beginning, so this ends only if the folder's path does not
  // itself contain the word. The 6 is the word's length.
  for (std::size_t at; (at = expected.find("FOLDER")) != std::string::npos;) {
    expected.replace(at, 6, folder.path());
  }
  EXPECT_EQ(run.err, expected);
  std::vector<std::string> read;
  std::istringstream rows(run.out);
  std::string row;
  // With no output at all this read fails, the loop below never runs, and read stays empty, as the
  // failing cases expect.
  std::getline(rows, row);  // the header
  while (std::getline(rows, row)) {
    const std::string name = row.substr(0, row.find('\t'));
    // Only neighbouring rows of one name are merged: rows a, a, b give a, b, but a, b, a stays
    // three entries, so a report returned to later shows up as a mismatch.
    if (read.empty() || read.back() != name) read.push_back(name);
  }
  EXPECT_EQ(read, c.read);
}

// In the scripts, \\n reaches printf as \n, which makes the newline. A list of a.txt, an empty
// line and b.txt therefore fails at list:2. The last case cannot use exec, as it must look at the
// list afterwards: s keeps the program's exit code through that check, and "replaced" on standard
// error would break the exact comparison.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedReports,
    ::testing::Values(
        NamingCase{"AFolderByNameThenTheFoldersWithin",
                   "exec \"$1\" --stats reports",
                   0,
                   {"reports/a.txt", "reports/b.txt", "reports/sub/c.txt"},
                   ""},
        NamingCase{"AFolderBesideAFile",
                   "exec \"$1\" --stats reports/b.txt reports/sub/",
                   0,
                   {"reports/b.txt", "reports/sub/c.txt"},
                   ""},
        NamingCase{"ALinkToAFolderWithinIsNotFollowed",
                   "ln -s ../empty reports/link && exec \"$1\" --stats reports",
                   1,
                   {},
                   "trace-plot: reports/link: Is a directory\n"},
        NamingCase{"AFolderWithoutReports",
                   "exec \"$1\" --stats empty",
                   1,
                   {},
                   "trace-plot: empty: no report in this folder\n"},
        NamingCase{"NamesFromStandardInput",
                   "printf 'reports/b.txt\\nreports/a.txt\\n' | exec \"$1\" "
                   "--stats --files-from -",
                   0,
                   {"reports/b.txt", "reports/a.txt"},
                   ""},
        NamingCase{"NamesFromAFileAfterTheArguments",
                   "printf 'reports/a.txt' > list && exec \"$1\" --stats "
                   "reports/sub/c.txt --files-from=list",
                   0,
                   {"reports/sub/c.txt", "reports/a.txt"},
                   ""},
        NamingCase{
            "AnEmptyLineInTheList",
            "printf 'reports/a.txt\\n\\nreports/b.txt\\n' > list && exec "
            "\"$1\" --stats --files-from list",
            1,
            {},
            "trace-plot: list:2: expected a report's name, got an empty "
            "line\n"},
        NamingCase{"AnEmptyList",
                   "exec \"$1\" --stats --files-from /dev/null",
                   1,
                   {},
                   "trace-plot: no report to read\n"},
        NamingCase{"AListThatCannotBeRead",
                   "exec \"$1\" --stats --files-from nothing",
                   1,
                   {},
                   "trace-plot: nothing: No such file or directory\n"},
        NamingCase{"TheListIsAnInputTheOutputMayNotReplace",
                   "printf 'reports/a.txt\\n' > list && \"$1\" --summary "
                   "--files-from list -o list; s=$?; [ \"$(cat list)\" = "
                   "reports/a.txt ] || echo replaced >&2; exit $s",
                   2,
                   {},
                   "trace-plot: list is also the picture's file, list; the "
                   "picture would replace it\n"}),
    CaseName());

}  // namespace
