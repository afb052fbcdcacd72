// SPDX-License-Identifier: MIT
// A report compressed with gzip reads as its plain twin, told by its bytes
// whatever its name: the same figures, and the same refusal with its line;
// a compressed stream that is damaged, cut short or followed by other bytes
// is refused for that, and one that would decompress to far more than any
// report is refused as its plain twin is, read no further.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "gzip_oracle.h"
#include "io/gzip.h"
#include "line_ends.h"
#include "read_file.h"
#include "report_oracle.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

class Compressed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GzipBuilt()) GTEST_SKIP() << "built without zlib";
    if (!HaveGzip()) GTEST_SKIP() << "no gzip program to compress with";
  }
};

const std::vector<std::vector<std::string>> kModes = {
    {}, {"--stats"}, {"--summary"}, {"--summary", "--tsv"}};

// trace-plot in a mode on the file at path, as standard input and named.
std::vector<RunResult> Outputs(const std::vector<std::string>& mode,
                               const std::string& path) {
  std::vector<std::string> command = {TRACE_PLOT};
  command.insert(command.end(), mode.begin(), mode.end());
  RunOptions in;
  in.stdinPath = path;
  const RunResult fromInput = RunProgram(command, in);
  // Through a pipe, read on trace-plot's own thread.
  const RunResult fromPipe = RunProgram(
      {"sh", "-c", "cat \"$0\" | \"$@\"", path, TRACE_PLOT,
       mode.empty() ? "--stats" : mode[0], mode.size() > 1 ? mode[1] : "-"});
  return {fromInput, fromPipe};
}

// Whatever it is, report or not, the compressed twin of the text reads
// alike: output, message and exit status.
void ExpectTwinsAlike(const std::string& text) {
  Folder folder;
  Write(folder / "plain.txt", text);
  Write(folder / "packed.gz", GzipOf(text));
  for (const std::vector<std::string>& mode : kModes) {
    const std::vector<RunResult> plain = Outputs(mode, folder / "plain.txt");
    const std::vector<RunResult> packed = Outputs(mode, folder / "packed.gz");
    for (std::size_t way = 0; way < plain.size(); ++way) {
      SCOPED_TRACE(testing::Message()
                   << (mode.empty() ? "picture" : mode[0])
                   << (way == 0 ? " from a file" : " from a pipe"));
      EXPECT_EQ(plain[way].exitCode, packed[way].exitCode) << packed[way].err;
      EXPECT_EQ(plain[way].err, packed[way].err);
      EXPECT_TRUE(plain[way].out == packed[way].out);
      if (plain[way].exitCode == 0) {
        EXPECT_FALSE(plain[way].out.empty());
      }
    }
  }
}

TEST_F(Compressed, EveryFixtureReadsAsItsPlainTwin) {
  for (const char* name :
       {"good-boost-message.txt", "good-empty-log.txt", "good-few-entries.txt",
        "good-no-class.txt", "bad-binary-bytes.txt", "bad-cut-short.txt",
        "bad-empty-file.txt", "bad-escape-codes.txt",
        "bad-index-name-disagree.txt", "bad-junk-after-class.txt",
        "bad-message-after-listing.txt", "bad-mixed-line-ends.txt",
        "bad-same-length-name.txt", "bad-tally-disagrees.txt",
        "bad-too-many-refusals.txt", "bad-wrong-order.txt"}) {
    SCOPED_TRACE(name);
    ExpectTwinsAlike(ReadFile(Fixture(name)));
  }
}

TEST_F(Compressed, ARealWindowsReportReadsAsItsPlainTwin) {
  const RunResult crLf = GunzipOf(Fixture("windows-run.txt.gz"));
  ASSERT_EQ(crLf.exitCode, 0) << crLf.err;
  ExpectTwinsAlike(crLf.out);
  // The fixture itself, read as it is.
  const RunResult summary =
      RunProgram({TRACE_PLOT, "--summary", Fixture("windows-run.txt.gz")});
  EXPECT_EQ(summary.exitCode, 0) << summary.err;
  EXPECT_EQ(summary.out.substr(0, summary.out.find('\n')),
            "1 reports; tallies rose strictly with the level in 0; every "
            "level ran in 1");
}

// Bombs without end: gzip compressing an endless stream into the pipe that
// trace-plot reads. Each is refused as its plain twin, cut to a size a test
// may write, is refused; a reader that followed the bomb would never end.
TEST_F(Compressed, AnEndlessBombIsRefusedAsItsPlainTwinNoFurther) {
  const std::string line = OracleListingLine(6) + "\n";
  std::string lines;
  for (int i = 0; i < 65536 + 16; ++i) lines += line;
  const struct {
    const char* name;
    std::string head;     // the plain twin: the bomb's first bytes
    const char* endless;  // the stream compressed
  } bombs[] = {
      {"zeros", std::string(8192, '\0'), "cat /dev/zero"},
      {"listing lines", lines,
       "yes 'thread[6] with priority THREAD_PRIORITY_TIME_CRITICAL'"},
  };
  for (const auto& bomb : bombs) {
    SCOPED_TRACE(bomb.name);
    Folder folder;
    Write(folder / "plain.txt", bomb.head);
    RunOptions plainIn;
    plainIn.stdinPath = folder / "plain.txt";
    const RunResult plain = RunProgram({TRACE_PLOT, "--stats"}, plainIn);
    const RunResult packed = RunProgram(
        {"sh", "-c",
         std::string(bomb.endless) + " | gzip -c -1 | \"$0\" --stats",
         TRACE_PLOT});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_NE(plain.err, "");
    EXPECT_EQ(packed.err, plain.err);
    EXPECT_EQ(packed.out, "");
  }
}

// Members of nothing without end: no line for the reader to refuse, so
// the bound of the compressed bytes ends it.
TEST_F(Compressed, EndlessEmptyMembersAreRefusedPastTheirBound) {
  Folder folder;
  std::string members;
  const std::string empty = GzipOf("");
  while (members.size() < 65536) members += empty;
  Write(folder / "members.gz", members);
  const RunResult endless =
      RunProgram({"sh", "-c", "while cat \"$0\"; do :; done | \"$1\" --stats",
                  folder / "members.gz", TRACE_PLOT});
  EXPECT_EQ(endless.exitCode, 1);
  EXPECT_EQ(endless.out, "");
  const std::string told =
      "trace-plot: standard input: its compressed bytes are more than the ";
  EXPECT_EQ(endless.err.substr(0, told.size()), told) << endless.err;
  EXPECT_NE(endless.err.find(" any report compresses to\n"), std::string::npos)
      << endless.err;
}

TEST_F(Compressed, ToldByItsBytesWhateverItsName) {
  Folder folder;
  const std::string good = ReadFile(kGood);
  Write(folder / "packed.txt", GzipOf(good));
  Write(folder / "plain.gz", good);
  const RunResult packed =
      RunProgram({TRACE_PLOT, "--stats", folder / "packed.txt"});
  const RunResult plain =
      RunProgram({TRACE_PLOT, "--stats", folder / "plain.gz"});
  const RunResult fixture = RunProgram({TRACE_PLOT, "--stats", kGood});
  ASSERT_EQ(fixture.exitCode, 0) << fixture.err;
  EXPECT_EQ(packed.exitCode, 0) << packed.err;
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  // The figures alike, each under its own name.
  const auto rows = [](std::string out, const std::string& name) {
    for (std::size_t at = out.find(name); at != std::string::npos;
         at = out.find(name, at)) {
      out.replace(at, name.size(), "NAME");
    }
    return out;
  };
  EXPECT_EQ(rows(packed.out, folder / "packed.txt"), rows(fixture.out, kGood));
  EXPECT_EQ(rows(plain.out, folder / "plain.gz"), rows(fixture.out, kGood));
}

// A folder of reports, some compressed, gives the figures of the same
// reports all plain.
TEST_F(Compressed, AFolderOfSomeCompressedGivesTheFiguresOfItAllPlain) {
  Folder folder;
  std::filesystem::create_directory(folder / "plain");
  std::filesystem::create_directory(folder / "mixed");
  const std::string logs[] = {"0123456", "6543210", "3333333", "0011223344556"};
  for (std::size_t i = 0; i < std::size(logs); ++i) {
    const std::string text = OracleReport(logs[i]);
    const std::string name = "r" + std::to_string(i) + ".txt";
    Write(folder / ("plain/" + name), text);
    Write(folder / ("mixed/" + name), i % 2 == 0 ? GzipOf(text) : text);
  }
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"--summary"}, {"--summary", "--tsv"}}) {
    std::vector<std::string> plain = {TRACE_PLOT}, mixed = {TRACE_PLOT};
    plain.insert(plain.end(), mode.begin(), mode.end());
    mixed.insert(mixed.end(), mode.begin(), mode.end());
    plain.push_back(folder / "plain");
    mixed.push_back(folder / "mixed");
    const RunResult a = RunProgram(plain), b = RunProgram(mixed);
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out.find(mode.size() == 1 ? "4 reports" : "\nIDLE\t4\t"),
              std::string::npos)
        << a.out;
  }
}

TEST(CompressedWithoutZlib, IsRefusedSayingTheBuildCannotReadIt) {
  if (GzipBuilt()) GTEST_SKIP() << "built with zlib";
  if (!HaveGzip()) GTEST_SKIP() << "no gzip program to compress with";
  Folder folder;
  Write(folder / "r.txt.gz", GzipOf(ReadFile(kGood)));
  const RunResult refused = RunProgram({TRACE_PLOT, folder / "r.txt.gz"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "trace-plot: " + folder / "r.txt.gz" + ": " +
                             kNoGzipInBuild + "\n");
}

enum class Make {
  kCutShort,
  kChecksum,
  kLength,
  kMethod,
  kBytesAfter,
  kMagicAlone,
  kEmptyMember,
};

struct RefusalCase {
  const char* name;
  Make make;
  const char* message;  // after "trace-plot: FILE"
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class CompressedRefused : public ::testing::TestWithParam<RefusalCase> {
 protected:
  void SetUp() override {
    if (!GzipBuilt()) GTEST_SKIP() << "built without zlib";
    if (!HaveGzip()) GTEST_SKIP() << "no gzip program to compress with";
  }
};

TEST_P(CompressedRefused, WithWhatIsWrongWithIt) {
  const RefusalCase& c = GetParam();
  std::string good;
  for (int i = 0; i < 3000; ++i) good += static_cast<char>('0' + i * 5 % 7);
  std::string bytes = GzipOf(OracleReport(good));
  const std::size_t trailer = bytes.size() - kGzipTrailerBytes;
  switch (c.make) {
    case Make::kCutShort:
      bytes.resize(bytes.size() / 2);
      break;
    case Make::kChecksum:
      bytes[trailer] ^= 0x40;
      break;
    case Make::kLength:
      bytes[trailer + 5] ^= 0x01;
      break;
    case Make::kMethod:
      bytes[kGzipMethodAt] = 9;
      break;
    case Make::kBytesAfter:
      bytes += "NORMAL_PRIORITY_CLASS";
      break;
    case Make::kMagicAlone:
      bytes = "\x1f\x8b";
      break;
    case Make::kEmptyMember:
      bytes = GzipOf("");
      break;
  }
  Folder folder;
  const std::string path = folder / "report.txt.gz";
  Write(path, bytes);
  // Among good reports, before and after it, into a file: nothing written.
  const RunResult refused =
      RunProgram({TRACE_PLOT, kGood, path, kGood, "-o", folder / "runs.svg"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "trace-plot: " + path + c.message + "\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "runs.svg"));
  const RunResult summary =
      RunProgram({TRACE_PLOT, "--summary", "--tsv", path});
  EXPECT_EQ(summary.exitCode, 1);
  EXPECT_EQ(summary.err, refused.err);
  EXPECT_EQ(summary.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompressedRefused,
    ::testing::Values(
        RefusalCase{"cut_short", Make::kCutShort,
                    ": its compressed report is cut short"},
        RefusalCase{"checksum_wrong", Make::kChecksum,
                    ": its compressed report is damaged (zlib: incorrect data "
                    "check)"},
        RefusalCase{"length_wrong", Make::kLength,
                    ": its compressed report is damaged (zlib: incorrect "
                    "length check)"},
        RefusalCase{"unknown_method", Make::kMethod,
                    ": its compressed report is damaged (zlib: unknown "
                    "compression method)"},
        RefusalCase{"bytes_after_it", Make::kBytesAfter,
                    ": after its compressed report, bytes that are no gzip"},
        RefusalCase{"its_first_bytes_alone", Make::kMagicAlone,
                    ": its compressed report is cut short"},
        RefusalCase{"nothing_compressed", Make::kEmptyMember,
                    ":1: expected the listing or the separator, got the end"}),
    CaseName());

}  // namespace
