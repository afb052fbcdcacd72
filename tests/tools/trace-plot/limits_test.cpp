// SPDX-License-Identifier: MIT
// trace-plot under the limits a user may set: few descriptors (ulimit -n),
// where it reads fewer reports ahead, and little address space (ulimit -v),
// where more memory never fails where less works: threads that cannot be
// had, or that hold memory the reading needs, give way to reading alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "address_space.h"
#include "case_name.h"
#include "folder.h"
#include "scripted.h"
#include "subprocess.h"

namespace {

constexpr int kReports = 60;

enum class Naming { kArguments, kFolders, kList };

struct DescriptorCase {
  const char* name;
  Naming naming;
};

void PrintTo(const DescriptorCase& c, std::ostream* os) { *os << c.name; }

class FewDescriptors : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(FewDescriptors, ReadEveryReport) {
  Folder folder;
  std::string names;
  for (int i = 0; i < kReports; ++i) {
    // Six folders of ten, for the reports named by their folders.
    const std::string inner = "d" + std::to_string(i / 10);
    mkdir((folder / inner).c_str(), 0755);
    const std::string name = inner + "/r" + std::to_string(i) + ".txt";
    ASSERT_EQ(link(kGood.c_str(), (folder / name).c_str()), 0);
    names += " " + name;
  }
  Write(folder / "list", "");
  std::string named;
  switch (GetParam().naming) {
    case Naming::kArguments:
      named = names;
      break;
    case Naming::kFolders:
      named = " d0 d1 d2 d3 d4 d5";
      break;
    case Naming::kList:
      RunProgram({"sh", "-c", "cd \"$0\" && printf '%s\\n'" + names + " > list",
                  folder.path()});
      named = " --files-from list";
      break;
  }
  const std::string expected = std::to_string(kReports) + " reports;";
  // From the fewest that leave a descriptor for a report beside the
  // standard streams and the list, to more than a whole read-ahead needs;
  // the shell's other descriptors closed, as a user's are.
  for (int most : {5, 6, 7, 8, 10, 12, 16, 20, 24, 28, 32, 40, 64}) {
    const RunResult run = RunProgram(
        {"sh", "-c",
         "cd \"$0\" && exec 3<&- 4<&- 5<&- 6<&- 7<&- 8<&- 9<&- && ulimit -n " +
             std::to_string(most) + " && exec \"$1\" --summary" + named,
         folder.path(), TRACE_PLOT});
    EXPECT_EQ(run.exitCode, 0) << "ulimit -n " << most << ": " << run.err;
    EXPECT_EQ(run.out.rfind(expected, 0), 0u) << "ulimit -n " << most;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FewDescriptors,
    ::testing::Values(DescriptorCase{"NamedOneByOne", Naming::kArguments},
                      DescriptorCase{"NamedByTheirFolders", Naming::kFolders},
                      DescriptorCase{"NamedInAList", Naming::kList}),
    CaseName());

struct SpaceCase {
  const char* name;
  std::vector<std::string> mode;  // OUT for the picture's file
};

void PrintTo(const SpaceCase& c, std::ostream* os) { *os << c.name; }

class LittleAddressSpace : public ::testing::TestWithParam<SpaceCase> {};

// One report is read alone, without other threads; forty, read alone, take
// under a MiB more. So from a MiB past the least limit at which one report
// is read to far past what every reading thread takes, at each MiB, forty
// large reports are read, and give what an unlimited run gives, however
// many threads could be had and whatever they hold.
TEST_P(LittleAddressSpace, MoreNeverFailsWhereLessWorks) {
  Folder folder;
  RunOptions unpack;
  unpack.stdoutPath = folder / "full.txt";
  ASSERT_EQ(
      RunProgram({"gzip", "-dc", TRACE_PLOT_FIXTURES "/windows-run.txt.gz"},
                 unpack)
          .exitCode,
      0);
  std::vector<std::string> command = {TRACE_PLOT};
  const std::string out = folder / "out.svg";
  for (const std::string& word : GetParam().mode) {
    command.push_back(word == "OUT" ? out : word);
  }
  for (int i = 0; i < 40; ++i) {
    const std::string name = folder / ("r" + std::to_string(i) + ".txt");
    ASSERT_EQ(link((folder / "full.txt").c_str(), name.c_str()), 0);
    command.push_back(name);
  }
  const std::vector<std::string> one(command.begin(), command.end() - 39);
  const auto works = [](const RunResult& run) { return run.exitCode == 0; };
  const long alone = LeastAddressSpace(one, 1024, 1 << 20, 64, works);
  if (alone == 0) {
    GTEST_SKIP() << "trace-plot does not run in 1 GiB of address space (a "
                    "sanitizer's build reserves more)";
  }
  const RunResult unlimited = RunProgram(command);
  ASSERT_EQ(unlimited.exitCode, 0) << unlimited.err;
  const std::string picture = ReadFile(out);
  // Past six threads' stacks of glibc's default size and their blocks.
  for (long kib = alone + 1024; kib <= alone + 96 * 1024; kib += 1024) {
    unlink(out.c_str());
    const RunResult run = RunInAddressSpace(command, kib);
    ASSERT_EQ(run.exitCode, 0) << kib << " KiB fails, one report is read in "
                               << alone << " KiB: " << run.err;
    EXPECT_EQ(run.err, "") << kib << " KiB";
    EXPECT_TRUE(run.out == unlimited.out) << kib << " KiB: another output";
    EXPECT_TRUE(ReadFile(out) == picture) << kib << " KiB: another picture";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LittleAddressSpace,
                         ::testing::Values(SpaceCase{"Picture", {"-o", "OUT"}},
                                           SpaceCase{"Stats", {"--stats"}},
                                           SpaceCase{"Summary", {"--summary"}}),
                         CaseName());

}  // namespace
