// SPDX-License-Identifier: MIT
// What trace-plot asks of the system for its picture, seen by strace: only
// the target opened to write, and a signal at its first write leaves
// nothing else behind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "folder.h"
#include "privilege.h"
#include "read_file.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

// The picture is written into its target and nowhere else: no file is made
// beside it, renamed or removed, so none can be left behind.
TEST(PictureTarget, NothingButTheTargetIsOpenedToWrite) {
  if (RunProgram({"strace", "-V"}).exitCode != 0) {
    GTEST_SKIP() << "strace is not installed (Debian: strace)";
  }
  Folder folder;
  Write(folder / "out.svg", "earlier");
  // With -y every descriptor is shown with its path, so that each call in
  // the folder names it (a sanitizer's files elsewhere are not ours).
  const RunResult run = RunProgram(
      {"strace", "-f", "-y", "-e",
       "trace=open,openat,openat2,creat,rename,renameat,renameat2,link,"
       "linkat,unlink,unlinkat,symlink,symlinkat,mknod,mknodat",
       TRACE_PLOT, kGood, "-o", folder / "out.svg"},
      UnderStrace());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream calls(run.err);
  std::string call;
  int opened = 0;
  while (std::getline(calls, call)) {
    if (call.find(folder.path()) == std::string::npos) continue;
    if (call.find("O_WRONLY") != std::string::npos ||
        call.find("O_RDWR") != std::string::npos ||
        call.find("O_CREAT") != std::string::npos) {
      EXPECT_NE(call.find("\"" + folder / "out.svg" + "\""), std::string::npos)
          << call;
      ++opened;
    }
    for (const char* changes :
         {"rename", "link(", "linkat(", "unlink", "mknod", "creat("}) {
      EXPECT_EQ(call.find(changes), std::string::npos) << call;
    }
  }
  EXPECT_EQ(opened, 1) << run.err;
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.svg"});
  EXPECT_TRUE(IsPicture(ReadFile(folder / "out.svg")));
}

// Killed at its first write, by strace, once the target is open: the target
// is all there is in the folder, as after the shell's >.
TEST(PictureTarget, ATermSignalWhileWritingLeavesNothingElse) {
  if (RunProgram({"strace", "-V"}).exitCode != 0) {
    GTEST_SKIP() << "strace is not installed (Debian: strace)";
  }
  if (BuiltWithASanitizer()) {
    GTEST_SKIP() << "a sanitizer's runtime writes to pipes of its own, and "
                    "the first of those writes would take the signal";
  }
  Folder folder;
  const std::string script =
      "cd \"$0\" || exit 1\n"
      "strace -qq -f -o /dev/null -e trace=write "
      "-e inject=write:signal=TERM:when=1 \"$2\" \"$1\" -o out.svg\n"
      "echo \"$? $(ls -A | tr '\\n' ' ')\"\n";
  const RunResult run = RunProgram(
      {"sh", "-c", script, folder.path(), kGood, TRACE_PLOT}, UnderStrace());
  EXPECT_EQ(run.out, "143 out.svg \n") << run.err;
}

}  // namespace
