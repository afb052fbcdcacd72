// SPDX-License-Identifier: MIT
// trace-plot's picture on file systems mounted for the test alone, in a
// mount namespace of its own: device nodes, two fresh file systems that
// number their files alike, and no /proc.
#include <gtest/gtest.h>

#include <string>

#include "folder.h"
#include "privilege.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

// script, run by sh as root in a mount namespace of its own with the folder,
// trace-plot and a good report as $1 to $3; exit 77 says a mount it needs
// could not be made.
RunResult InPrivateMounts(const std::string& script, const Folder& folder) {
  return RunProgram({"unshare", "--mount", "--propagation", "private", "sh",
                     "-c", script, "sh", folder.path(), TRACE_PLOT, kGood});
}

bool NoPrivateMounts(const RunResult& run) {
  return run.exitCode == 77 || run.err.find("unshare") != std::string::npos;
}
// Device nodes of our own, in a private mount namespace over a tmpfs, so
// that the machine's own /dev is never touched: a null device stays one, a
// full one fails as a full disk, and a full disk cuts the file, as the
// shell's > would, and leaves nothing else behind.
TEST(PictureTarget, DevicesAreWrittenIntoNeverReplaced) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to make device nodes";
  Folder folder;
  const std::string script =
      "set -u; d=$1; plot=$2; good=$3\n"
      "mount -t tmpfs -o size=16k none \"$d\" || exit 77\n"
      "mknod \"$d/null\" c 1 3 && mknod \"$d/full\" c 1 7 || exit 77\n"
      "\"$plot\" \"$good\" -o \"$d/null\"; echo \"null $? $(stat -c %F "
      "\"$d/null\")\"\n"
      "\"$plot\" \"$good\" -o \"$d/full\" 2>&1; echo \"full $? $(stat -c %F "
      "\"$d/full\")\"\n"
      "head -c 12288 /dev/zero > \"$d/filler\"\n"
      "printf earlier > \"$d/out.svg\"\n"
      "\"$plot\" \"$good\" -o \"$d/out.svg\" 2>&1; echo \"disk $? $(tail "
      "-c 7 \"$d/out.svg\" | grep -q '</svg>' && echo whole || echo cut) "
      "$(ls -A \"$d\" | tr '\\n' ' ')\"\n";
  const RunResult run = InPrivateMounts(script, folder);
  if (NoPrivateMounts(run)) {
    GTEST_SKIP() << "no private mount namespace here: " << run.err;
  }
  EXPECT_EQ(run.out,
            "null 0 character special file\n"
            "trace-plot: " +
                folder.path() +
                "/full: No space left on device\n"
                "full 1 character special file\n"
                "trace-plot: " +
                folder.path() +
                "/out.svg: No space left on device\n"
                "disk 1 cut filler full null out.svg \n");
}

// Two fresh file systems number their first files alike: the output that
// shares an input's inode number on another device is no input.
TEST(PictureTarget, AnInodeNumberOnAnotherDeviceIsNoInput) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to mount";
  Folder folder;
  const std::string script =
      "set -u; d=$1; plot=$2; good=$3; mkdir \"$d/a\" \"$d/b\"\n"
      "mount -t tmpfs none \"$d/a\" && mount -t tmpfs none \"$d/b\" || "
      "exit 77\n"
      "cp \"$good\" \"$d/a/r.txt\" && printf earlier > \"$d/b/o.svg\"\n"
      "[ \"$(stat -c %i \"$d/a/r.txt\")\" = \"$(stat -c %i \"$d/b/o.svg\")\" ] "
      "|| exit 78\n"
      "\"$plot\" \"$d/a/r.txt\" -o \"$d/b/o.svg\"; echo \"status $? "
      "$(tail -c 7 \"$d/b/o.svg\")\"\n";
  const RunResult run = InPrivateMounts(script, folder);
  if (NoPrivateMounts(run)) {
    GTEST_SKIP() << "no private mount namespace here: " << run.err;
  }
  ASSERT_NE(run.exitCode, 78) << "the two first files differ in inode here";
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "status 0 </svg>\n");
}

// Without /proc, in a private mount namespace with an empty tmpfs over it:
// a FIFO that is an input is still refused at once, and one that is not
// still gets its picture to a reader that comes later.
TEST(PictureTarget, FifosWithoutProc) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to mount";
  if (BuiltWithASanitizer()) {
    GTEST_SKIP() << "a sanitizer's runtime needs /proc, for its options too";
  }
  Folder folder;
  const std::string script =
      "d=$1; plot=$2; good=$3\n"
      // Standing in the real /proc, it is still reached once covered.
      "cd /proc || exit 77\n"
      "mount -t tmpfs -o size=4k none /proc || exit 77\n"
      "mkfifo \"$d/in\" \"$d/out\"\n"
      "timeout 20 sh -c 'cat \"$0\" > \"$1\"' \"$good\" \"$d/in\" &\n"
      "timeout 20 \"$plot\" \"$d/in\" -o \"$d/in\" 2>/dev/null; echo \"in "
      "$?\"\n"
      "\"$plot\" \"$good\" -o \"$d/out\" & p=$!\n"
      // Waiting for trace-plot to wait for a reader.
      "while kill -0 $p 2>/dev/null && "
      "! grep -q partner $p/wchan 2>/dev/null; do sleep 0.01; done\n"
      "timeout 20 sh -c 'cat < \"$0\" > \"$1\"' \"$d/out\" \"$d/copy.svg\"\n"
      "wait $p; echo \"out $?\"\n"
      "tail -c 7 \"$d/copy.svg\"\n";
  const RunResult run = InPrivateMounts(script, folder);
  if (NoPrivateMounts(run)) {
    GTEST_SKIP() << "no private mount namespace here: " << run.err;
  }
  EXPECT_EQ(run.out, "in 2\nout 0\n</svg>\n") << run.err;
}

}  // namespace
