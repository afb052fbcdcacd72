// SPDX-License-Identifier: MIT
// What --keep keeps of each report: the report as written, the same
// compressed (which gzip reads back as the report, and trace-plot and
// --compare read as the plain one), or nothing but runs.tsv's row; a
// compressed report that could not be written whole leaves nothing; and
// the bytes a kept run leaves, as the lab's estimate has them, hold for
// real reports and the most disordered one.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "gzip_oracle.h"
#include "io/gzip.h"
#include "io/owned_fd.h"
#include "levels_oracle.h"
#include "read_file.h"
#include "report_oracle.h"
#include "results/kept_bytes.h"
#include "run/lab_dir.h"
#include "steps/step_files.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/lab_record.h"
#include "support/lab_run.h"

namespace {

namespace fs = std::filesystem;

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The bytes of the files under dir, as du --apparent-size --bytes counts.
std::uintmax_t BytesUnder(const std::string& dir) {
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) bytes += entry.file_size();
  }
  return bytes;
}

// The paths of the reports a lab read, from its runs.tsv.
std::vector<std::string> ReadReports(const std::string& dir) {
  std::vector<std::string> paths;
  for (const Row& row : ReadRunsTable(dir + "/runs.tsv")) {
    if (row.at("fault") == "-") paths.push_back(dir + "/" + row.at("report"));
  }
  return paths;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

RunResult TracePlot(std::vector<std::string> args) {
  args.insert(args.begin(), TRACE_PLOT);
  return RunProgram(args);
}

// ---- What each --keep leaves, on the stand-in.

struct KeepCase {
  const char* name;
  std::vector<std::string> option;  // none: the default
  const char* word;                 // as record.json gives it
  const char* suffix;               // of a kept report; "" for none
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class LabKeep : public ::testing::TestWithParam<KeepCase> {
 protected:
  void SetUp() override {
    if (std::string(GetParam().word) == "gz" && !GzipBuilt()) {
      GTEST_SKIP() << "built without zlib";
    }
    if (!HaveGzip()) GTEST_SKIP() << "no gzip program to read back with";
  }
};

// Run 2 fails with half a report, run 3's report is refused: both kept
// beside their standard error as the good ones are.
TEST_P(LabKeep, LeavesWhatItSays) {
  const KeepCase& c = GetParam();
  Folder folder, state, allState;
  const std::string dir = folder / "lab", all = folder / "all";
  const RunResult lab = RunProgram(StandInLab(dir, 4, c.option),
                                   StandIn("fail-at=2,bad-at=3", state));
  // 1: runs failed, as asked.
  ASSERT_EQ(lab.exitCode, 1) << lab.out << lab.err;
  EXPECT_NE(lab.out.find("2 of 5 runs and models failed"), std::string::npos)
      << lab.out;
  // The same runs kept whole, to hold the others against.
  const RunResult whole =
      RunProgram(StandInLab(all, 4), StandIn("fail-at=2,bad-at=3", allState));
  ASSERT_EQ(whole.exitCode, 1) << whole.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  const std::vector<Row> wholeRows = ReadRunsTable(all + "/runs.tsv");
  ASSERT_EQ(rows.size(), 4u);
  ASSERT_EQ(wholeRows.size(), 4u);
  const std::string suffix = c.suffix;
  std::vector<std::string> expected;
  for (std::size_t at = 0; at < rows.size(); ++at) {
    const Row& row = rows[at];
    SCOPED_TRACE(row.at("run"));
    const std::string stem = row.at("setup") + "-" + row.at("run");
    // The tallies and the faults are the same whatever is kept.
    for (const char* column : {"IDLE", "TIME_CRITICAL", "fault", "status",
                               "rose_strictly", "stderr"}) {
      if (wholeRows[at].count(column) != 0) {
        EXPECT_EQ(row.at(column), wholeRows[at].at(column)) << column;
      }
    }
    if (row.at("fault") != "-") expected.push_back(stem + ".stderr");
    if (suffix.empty()) {
      EXPECT_EQ(row.at("report"), "-");
      continue;
    }
    const std::string name = "reports/" + stem + suffix;
    EXPECT_EQ(row.at("report"), name);
    expected.push_back(stem + suffix);
    // What is kept is what the program wrote, byte for byte.
    const std::string plain = ReadFile(all + "/reports/" + stem + ".txt");
    if (suffix == ".txt.gz") {
      const RunResult back = GunzipOf(dir + "/" + name);
      EXPECT_EQ(back.exitCode, 0) << back.err;
      EXPECT_TRUE(back.out == plain) << "gzip -d gives other bytes";
    } else {
      EXPECT_TRUE(ReadFile(dir + "/" + name) == plain);
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(dir + "/reports"), expected);
  EXPECT_EQ(ReadRecord(dir)["keep"], c.word);
  if (suffix.empty()) return;
  // Each report read by trace-plot as the one kept whole.
  const std::vector<std::string> kept = ReadReports(dir);
  const std::vector<std::string> plain = ReadReports(all);
  ASSERT_EQ(kept.size(), 2u);
  std::vector<std::string> keptArgs = {"--summary", "--tsv"};
  keptArgs.insert(keptArgs.end(), kept.begin(), kept.end());
  std::vector<std::string> plainArgs = {"--summary", "--tsv"};
  plainArgs.insert(plainArgs.end(), plain.begin(), plain.end());
  const RunResult a = TracePlot(keptArgs), b = TracePlot(plainArgs);
  EXPECT_EQ(a.exitCode, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  // The page names each report beside its standard error.
  const std::string page = ReadFile(dir + "/index.html");
  const std::string failed = rows[1].at("setup") + "-2";
  const std::size_t row = page.find(">reports/" + failed + suffix + "</a>",
                                    page.find("id=\"reports\""));
  ASSERT_NE(row, std::string::npos);
  EXPECT_LT(page.find(">reports/" + failed + ".stderr</a>", row),
            page.find("</tr>", row));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LabKeep,
    ::testing::Values(KeepCase{"by_default", {}, "all", ".txt"},
                      KeepCase{"all", {"--keep", "all"}, "all", ".txt"},
                      KeepCase{"gz", {"--keep=gz"}, "gz", ".txt.gz"},
                      KeepCase{"tally", {"--keep", "tally"}, "tally", ""}),
    CaseName());

TEST(LabKeepOption, IsRefusedWhereItAsksWhatTheLabDoesNot) {
  Folder folder;
  const struct {
    std::vector<std::string> args;
    const char* problem;
  } cases[] = {
      {{"--keep", "none"}, "--keep takes all, gz or tally, not \"none\""},
      {{"--keep", ""}, "--keep takes all, gz or tally, not \"\""},
      {{"--keep", "GZ"}, "--keep takes all, gz or tally, not \"GZ\""},
      {{"--keep", "tally", "--keep", "all"}, "only one --keep"},
      {{"--compare", folder / "a", folder / "b", "--keep", "tally"},
       "--compare runs no lab and takes no --keep"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> command = {PRIORITY_LAB};
    command.insert(command.end(), c.args.begin(), c.args.end());
    const RunResult lab = RunProgram(command);
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(lab.exitCode, 2);
    EXPECT_EQ(lab.out, "");
    EXPECT_EQ(lab.err, std::string("priority-lab: ") + c.problem +
                           "\nTry 'priority-lab --help' for more "
                           "information.\n");
  }
  EXPECT_TRUE(NamesIn(folder.path()).empty()) << "a lab was begun";
}

TEST(LabKeepOption, GzIsRefusedByABuildWithoutZlib) {
  if (GzipBuilt()) GTEST_SKIP() << "built with zlib";
  const RunResult lab = RunProgram({PRIORITY_LAB, "--keep", "gz"});
  EXPECT_EQ(lab.exitCode, 2);
  EXPECT_EQ(lab.err, std::string("priority-lab: --keep gz: ") + kNoGzipInBuild +
                         "\nTry 'priority-lab --help' for more "
                         "information.\n");
}

// A stop during run 2 leaves run 1's report compressed and nothing at all
// of run 2's; a run that had exited 0 when the stop came counts, and its
// report is kept compressed as any other.
TEST(LabKeepStopped, LeavesTheRunsFinishedCompressedAndNothingOfTheRest) {
  if (!GzipBuilt()) GTEST_SKIP() << "built without zlib";
  if (!HaveGzip()) GTEST_SKIP() << "no gzip program to read back with";
  const struct {
    const char* name;
    const char* words;
    std::size_t rows;
  } ways[] = {{"stopped in run 2", "hang-at=2", 1},
              {"stopped as run 1 ends", "stop-lab", 1}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    Folder folder, state;
    const std::string dir = folder / "lab";
    const bool hang = std::string(way.words) == "hang-at=2";
    // stop-lab stops the lab at its first run: the model ran before it.
    const pid_t lab = StartLab(StandInLab(dir, 3, {"--keep", "gz"}),
                               StandIn(way.words, state), folder / "out");
    ASSERT_GT(lab, 0);
    if (hang) {
      ASSERT_TRUE(AwaitWhileRunning(lab, state / "hanging"))
          << ReadFile(folder / "out");
      kill(lab, SIGTERM);
    }
    int status = 0;
    ASSERT_EQ(waitpid(lab, &status, 0), lab);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << ReadFile(folder / "out");
    const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
    ASSERT_EQ(rows.size(), way.rows);
    const std::string kept = rows[0].at("report");
    EXPECT_EQ(kept.substr(kept.size() - 7), ".txt.gz");
    EXPECT_EQ(NamesIn(dir + "/reports"),
              std::vector<std::string>{kept.substr(kept.find('/') + 1)});
    const RunResult back = GunzipOf(dir + "/" + kept);
    EXPECT_EQ(back.exitCode, 0) << back.err;
    Report report;
    ParseError error;
    EXPECT_TRUE(ParseReport(back.out, report, error)) << error.message;
  }
}

// ---- A compressed report that cannot be written whole.

enum Outcome {
  kNothingLeft,
  kHalfLeft,
  kDidNotFail,
  kNoNamespace,
  kNotAsAsked
};

// In a child of its own, as the lab's write of a whole file is tried: the
// folder made (/proc hidden where asked, so that files are named at once),
// a report of 200 KB that compresses to more than 100 bytes, then writes
// limited to 100 bytes while it is kept compressed.
int KeepCompressedFailing(const std::string& path, bool hideProc) {
  const pid_t child = fork();
  if (child == 0) {
    if (hideProc &&
        (unshare(CLONE_NEWNS) != 0 ||
         mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         mount("none", "/proc", "tmpfs", 0, nullptr) != 0)) {
      _exit(kNoNamespace);
    }
    signal(SIGXFSZ, SIG_IGN);
    LabDir dir;
    StepFiles files;
    std::string error;
    if (!OpenLabDir(path, false, dir, error) ||
        !OpenStepFiles(dir, "reports/x-1", ".txt", files, error) ||
        files.outNamed != hideProc) {
      _exit(kNotAsAsked);
    }
    std::string report;
    for (unsigned i = 0; report.size() < 200000; ++i) {
      report += OracleListingLine(static_cast<int>(i * 2654435761u >> 29) % 7);
      report += "\n";
    }
    if (write(files.childOut, report.data(), report.size()) !=
        static_cast<ssize_t>(report.size())) {
      _exit(kNotAsAsked);
    }
    const rlimit size = {100, 100};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(kNotAsAsked);
    if (KeepOutCompressed(dir, files, "reports/x-1.txt.gz", error)) {
      _exit(kDidNotFail);
    }
    // Told with the file's name and why.
    if (error.find("/reports/x-1.txt.gz: ") == std::string::npos ||
        error.find(strerror(EFBIG)) == std::string::npos) {
      _exit(kNotAsAsked);
    }
    CloseStepFiles(dir, files, false, false);
    _exit(
        faccessat(dir.reports, "x-1.txt.gz", F_OK, AT_SYMLINK_NOFOLLOW) == 0 ||
                faccessat(dir.reports, "x-1.txt", F_OK, AT_SYMLINK_NOFOLLOW) ==
                    0
            ? kHalfLeft
            : kNothingLeft);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct FailingCase {
  const char* name;
  bool hideProc;
};

void PrintTo(const FailingCase& c, std::ostream* os) { *os << c.name; }

class KeptCompressed : public ::testing::TestWithParam<FailingCase> {};

TEST_P(KeptCompressed, ThatCannotBeWrittenWholeLeavesNothing) {
  const FailingCase& c = GetParam();
  if (!GzipBuilt()) GTEST_SKIP() << "built without zlib";
  if (c.hideProc && geteuid() != 0) {
    GTEST_SKIP() << "needs root to hide /proc in a mount namespace";
  }
  Folder folder;
  const int outcome = KeepCompressedFailing(folder / "lab", c.hideProc);
  if (outcome == kNoNamespace) GTEST_SKIP() << "no mount namespace here";
  EXPECT_NE(outcome, kNotAsAsked) << "the folder, the files or the message";
  EXPECT_NE(outcome, kDidNotFail);
  EXPECT_EQ(outcome, kNothingLeft) << "a report is left named";
}

INSTANTIATE_TEST_SUITE_P(Ways, KeptCompressed,
                         ::testing::Values(FailingCase{"UnnamedUntilWhole",
                                                       false},
                                           FailingCase{"NamedAtOnce", true}),
                         CaseName());

// ---- The bytes a kept run leaves.

// A report of levels drawn uniformly at random: the most disordered trace,
// the least a compressor can shrink.
std::string UniformReport() {
  std::string entries;
  std::uint64_t state = 1;
  for (int i = 0; i < 65535; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    entries += static_cast<char>('0' + (state >> 33) % kLevels);
  }
  return OracleReport(entries);
}

TEST(BytesKeptPerRun, HoldTheMostDisorderedReportAndNoneKeptUnderTally) {
  if (!GzipBuilt()) GTEST_SKIP() << "built without zlib";
  Folder folder;
  const std::string report = UniformReport();
  Write(folder / "r.txt", report);
  const OwnedFd from(open((folder / "r.txt").c_str(), O_RDONLY));
  const OwnedFd to(
      open((folder / "r.txt.gz").c_str(), O_WRONLY | O_CREAT, 0644));
  std::string error;
  ASSERT_TRUE(GzipFile(from.get(), to.get(), error)) << error;
  const std::int64_t packed =
      static_cast<std::int64_t>(fs::file_size(folder / "r.txt.gz"));
  EXPECT_LE(packed, BytesKeptPerRun(Keep::kGz));
  // Not loose by more than a fifth either: an estimate, not a guess.
  EXPECT_GE(packed * 5 / 4, BytesKeptPerRun(Keep::kGz)) << packed;
  EXPECT_LE(static_cast<std::int64_t>(report.size()),
            BytesKeptPerRun(Keep::kAll));
  EXPECT_EQ(BytesKeptPerRun(Keep::kTally), 0);
}

// ---- A real lab, its reports compressed, against its uncompressed twin.

// The lab's folder with every report decompressed by the system's gzip and
// runs.tsv naming them so: the folder --keep all would have left.
void Uncompress(const std::string& from, const std::string& to) {
  fs::copy(from, to, fs::copy_options::recursive);
  for (const std::string& name : NamesIn(to + "/reports")) {
    const std::string path = to + "/reports/" + name;
    if (path.size() < 3 || path.compare(path.size() - 3, 3, ".gz") != 0) {
      continue;
    }
    const RunResult back = GunzipOf(path);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    Write(path.substr(0, path.size() - 3), back.out);
    fs::remove(path);
  }
  std::string runs = ReadFile(to + "/runs.tsv");
  for (std::size_t at = runs.find(".txt.gz\t"); at != std::string::npos;
       at = runs.find(".txt.gz\t", at)) {
    runs.erase(at + 4, 3);
  }
  Write(to + "/runs.tsv", runs);
}

TEST(LabKeepReal, ACompressedFolderGivesTheFiguresOfItsPlainTwin) {
  if (!GzipBuilt()) GTEST_SKIP() << "built without zlib";
  if (!HaveGzip()) GTEST_SKIP() << "no gzip program to read back with";
  Folder folder;
  const std::string packed = folder / "packed", plain = folder / "plain";
  const RunResult lab =
      RunProgram({PRIORITY_LAB, "-n", "3", "--processors", "1", "--nice", "0",
                  "--keep", "gz", "-o", packed});
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  Uncompress(packed, plain);
  const std::vector<std::string> reports = NamesIn(packed + "/reports");
  ASSERT_EQ(reports.size(), 3u);
  for (const std::string& name : reports) {
    SCOPED_TRACE(name);
    const std::string stem = name.substr(0, name.size() - 3);
    const std::int64_t kept =
        static_cast<std::int64_t>(fs::file_size(packed + "/reports/" + name));
    const std::int64_t whole =
        static_cast<std::int64_t>(fs::file_size(plain + "/reports/" + stem));
    EXPECT_LE(kept, BytesKeptPerRun(Keep::kGz));
    EXPECT_LE(whole, BytesKeptPerRun(Keep::kAll));
    EXPECT_GT(whole, 20 * kept);
  }
  // The folder at least ten times smaller.
  EXPECT_GT(BytesUnder(plain), 10 * BytesUnder(packed))
      << BytesUnder(plain) << " against " << BytesUnder(packed);
  // The rows as a lab of the same runs kept whole would have them.
  ExpectRowsMatchReports(plain, ReadRunsTable(plain + "/runs.tsv"));
  // trace-plot's figures alike, of the folder and of each report.
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"--summary", "--tsv"}, {"--summary"}}) {
    std::vector<std::string> a = mode, b = mode;
    a.push_back(packed + "/reports");
    b.push_back(plain + "/reports");
    const RunResult fromPacked = TracePlot(a), fromPlain = TracePlot(b);
    EXPECT_EQ(fromPacked.exitCode, 0) << fromPacked.err;
    EXPECT_EQ(fromPlain.exitCode, 0) << fromPlain.err;
    EXPECT_EQ(fromPacked.out, fromPlain.out);
    EXPECT_NE(fromPacked.out, "");
  }
  const std::vector<std::string> packedReports = ReadReports(packed);
  const std::vector<std::string> plainReports = ReadReports(plain);
  ASSERT_EQ(packedReports.size(), plainReports.size());
  for (std::size_t at = 0; at < packedReports.size(); ++at) {
    const RunResult a = TracePlot({"--stats", packedReports[at]});
    const RunResult b = TracePlot({"--stats", plainReports[at]});
    EXPECT_EQ(a.exitCode, 0) << a.err;
    // The same rows, each under its own report's name.
    std::string rows = a.out;
    for (std::size_t pos = rows.find(packedReports[at]);
         pos != std::string::npos; pos = rows.find(packedReports[at], pos)) {
      rows.replace(pos, packedReports[at].size(), plainReports[at]);
    }
    EXPECT_EQ(rows, b.out);
  }
  // --compare alike, against the other and against itself.
  const RunResult packedPlain =
      RunProgram({PRIORITY_LAB, "--compare", packed, plain});
  const RunResult plainPacked =
      RunProgram({PRIORITY_LAB, "--compare", plain, packed});
  const RunResult plainPlain =
      RunProgram({PRIORITY_LAB, "--compare", plain, plain});
  EXPECT_EQ(packedPlain.exitCode, 0) << packedPlain.err;
  const auto labNames = [&](std::string out) {
    for (const std::string& dir : {packed, plain}) {
      for (std::size_t at = out.find(dir); at != std::string::npos;
           at = out.find(dir, at)) {
        out.replace(at, dir.size(), "DIR");
      }
    }
    return out;
  };
  EXPECT_EQ(labNames(packedPlain.out), labNames(plainPlain.out));
  EXPECT_EQ(labNames(plainPacked.out), labNames(plainPlain.out));
  EXPECT_NE(plainPlain.out, "");
}

}  // namespace
