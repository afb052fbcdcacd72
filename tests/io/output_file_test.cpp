// SPDX-License-Identifier: MIT
// An output opened as the shell's > opens it: a file kept and cut, a FIFO
// waited on for its reader, a folder refused, and never one of the inputs.
#include "io/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "forked.h"
#include "io/standard_streams.h"
#include "io/write_all.h"
#include "read_file.h"

namespace {

enum class Kind {
  kAbsent,            // no file by the name: made
  kFile,              // a file with more than is written: cut, kept
  kFileWithAcl,       // the same, with an ACL that must stay
  kFolder,            // refused
  kMissingFolder,     // in a folder that is not there
  kDevice,            // /dev/null, an input too: a device may be both
  kFifoReaderFirst,   // its reader open before the output
  kFifoReaderAfter,   // its reader opens only after the output waits
  kFifoInput,         // an input FIFO without a reader: told at once
  kFifoInputReading,  // an input FIFO with its reader
  kFileInput,         // a file that is an input: not cut
  kStandardOutput,    // "": a file standard output was given
  kStandardOutputInput,
  kStandardOutputAppendedInput,  // >> onto an input
};

struct OutputCase {
  const char* name;
  Kind kind;
  OutputOpened outcome;
  int error;         // for kFailed
  bool addsToInput;  // for kIsInput
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

FileIdentity IdentityOfPath(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? IdentityOf(st) : FileIdentity{};
}

// A POSIX ACL as the kernel keeps it in system.posix_acl_access: version 2,
// then (tag, permissions, id) for the owner, one more user, the group, the
// mask and the others.
std::string AclGivingNobodyRead() {
  std::string acl;
  const auto put32 = [&acl](std::uint32_t value) {
    for (int byte = 0; byte < 4; ++byte) {
      acl += static_cast<char>(value >> (8 * byte) & 0xff);
    }
  };
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm,
                         std::uint32_t id) {
    acl += static_cast<char>(tag & 0xff);
    acl += static_cast<char>(tag >> 8);
    acl += static_cast<char>(perm & 0xff);
    acl += static_cast<char>(perm >> 8);
    put32(id);
  };
  const std::uint32_t kNoId = 0xffffffff;
  put32(2);
  entry(0x01, 6, kNoId);  // the owner: rw
  entry(0x02, 4, 65534);  // nobody: r
  entry(0x04, 4, kNoId);  // the group: r
  entry(0x10, 4, kNoId);  // the mask: r
  entry(0x20, 0, kNoId);  // the others: nothing
  return acl;
}

std::string AclOf(const std::string& path) {
  char value[256];
  const ssize_t size =
      getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
  return size < 0 ? "" : std::string(value, static_cast<std::size_t>(size));
}

class Output : public ::testing::TestWithParam<OutputCase> {};

TEST_P(Output, OpensAsTheShellWould) {
  const OutputCase& c = GetParam();
  Folder folder;
  std::string path = folder / "out";
  const std::string other = folder / "other";
  std::ofstream(other) << "read before\n";
  std::vector<FileIdentity> inputs = {IdentityOfPath(other)};
  const bool toStandardOutput = c.kind == Kind::kStandardOutput ||
                                c.kind == Kind::kStandardOutputInput ||
                                c.kind == Kind::kStandardOutputAppendedInput;
  const bool fifo =
      c.kind == Kind::kFifoReaderFirst || c.kind == Kind::kFifoReaderAfter ||
      c.kind == Kind::kFifoInput || c.kind == Kind::kFifoInputReading;
  const bool aFile = c.kind == Kind::kFile || c.kind == Kind::kFileWithAcl ||
                     c.kind == Kind::kFileInput || toStandardOutput;
  const std::string before = "what was there before, longer than it\n";
  if (aFile) std::ofstream(path) << before;
  if (c.kind == Kind::kFolder) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  }
  if (c.kind == Kind::kMissingFolder) path = folder / "gone/out";
  if (c.kind == Kind::kDevice) path = "/dev/null";
  if (fifo) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  }
  if (c.kind == Kind::kFileInput || c.kind == Kind::kFifoInput ||
      c.kind == Kind::kFifoInputReading || c.kind == Kind::kDevice ||
      c.kind == Kind::kStandardOutputInput ||
      c.kind == Kind::kStandardOutputAppendedInput) {
    inputs.push_back(IdentityOfPath(path));
  }

  // What must stay of a file that is written: the file itself, its mode,
  // its owner (where the test may give it another) and its ACL.
  if (aFile) {
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  }
  const bool root = geteuid() == 0;
  if (aFile && root) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  const std::string acl = AclGivingNobodyRead();
  if (c.kind == Kind::kFileWithAcl &&
      setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(),
               0) != 0) {
    GTEST_SKIP() << "this file system keeps no ACL: " << strerror(errno);
  }
  struct stat kept;
  if (aFile) {
    ASSERT_EQ(stat(path.c_str(), &kept), 0);
  }

  int reader = -1;
  if (c.kind == Kind::kFifoReaderFirst || c.kind == Kind::kFifoInputReading) {
    reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
  }
  std::string readLater;
  std::thread late;
  if (c.kind == Kind::kFifoReaderAfter) {
    // Most likely after the output waits for it; either way the output is
    // written to it whole.
    late = std::thread([&path, &readLater] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const int fd = open(path.c_str(), O_RDONLY);
      char block[256];
      for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;) {
        readLater.append(block, static_cast<std::size_t>(got));
      }
      close(fd);
    });
  }

  int saved = -1;
  if (toStandardOutput) {
    // As the shell gives it: cut by >, added to by >>, and as it is where
    // it is also read (1<>).
    const int flags =
        O_WRONLY | (c.kind == Kind::kStandardOutput                ? O_TRUNC
                    : c.kind == Kind::kStandardOutputAppendedInput ? O_APPEND
                                                                   : 0);
    const int target = open(path.c_str(), flags);
    ASSERT_GE(target, 0);
    fflush(stdout);
    saved = dup(STDOUT_FILENO);
    dup2(target, STDOUT_FILENO);
    close(target);
  }
  OutputFile output = OpenOutputFile(toStandardOutput ? "" : path, inputs);
  const OutputOpened outcome = output.outcome;
  bool written = false, closed = false;
  int flags = -1;
  if (outcome == OutputOpened::kOpened) {
    flags = fcntl(output.fd, F_GETFL);
    written = WriteAll(output.fd, "new\n");
    closed = CloseOutputFile(output);
  }
  if (toStandardOutput) {
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }
  if (late.joinable()) late.join();

  EXPECT_EQ(outcome, c.outcome);
  if (c.outcome == OutputOpened::kFailed) {
    EXPECT_EQ(output.error, c.error);
  }
  if (c.outcome == OutputOpened::kIsInput) {
    EXPECT_EQ(output.input, 1u);
    EXPECT_EQ(output.addsToInput, c.addsToInput);
  }
  if (c.outcome == OutputOpened::kOpened) {
    EXPECT_TRUE(written);
    EXPECT_TRUE(closed);
    // Written as the shell writes: waiting, not refusing, where a reader
    // is slow.
    EXPECT_EQ(flags & O_NONBLOCK, 0);
  }
  std::string inFifo;
  if (reader >= 0) {
    char block[256];
    for (ssize_t got; (got = read(reader, block, sizeof block)) > 0;) {
      inFifo.append(block, static_cast<std::size_t>(got));
    }
    close(reader);
  }
  switch (c.kind) {
    case Kind::kAbsent: {
      EXPECT_EQ(ReadFile(path), "new\n");
      struct stat made;
      ASSERT_EQ(stat(path.c_str(), &made), 0);
      const mode_t mask = umask(0);
      umask(mask);
      EXPECT_EQ(made.st_mode & 07777, 0666 & ~mask);
      break;
    }
    case Kind::kFile:
    case Kind::kFileWithAcl:
    case Kind::kStandardOutput: {
      EXPECT_EQ(ReadFile(path), "new\n");
      struct stat now;
      ASSERT_EQ(stat(path.c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, kept.st_ino);
      EXPECT_EQ(now.st_dev, kept.st_dev);
      EXPECT_EQ(now.st_mode, kept.st_mode);
      EXPECT_EQ(now.st_uid, kept.st_uid);
      EXPECT_EQ(now.st_gid, kept.st_gid);
      if (root) {
        EXPECT_EQ(now.st_uid, 65534u);
      }
      if (c.kind == Kind::kFileWithAcl) {
        EXPECT_EQ(AclOf(path), acl);
      }
      break;
    }
    case Kind::kFileInput:
    case Kind::kStandardOutputInput:
    case Kind::kStandardOutputAppendedInput:
      EXPECT_EQ(ReadFile(path), before);  // nothing cut, nothing added
      break;
    case Kind::kFifoReaderFirst:
      EXPECT_EQ(inFifo, "new\n");
      break;
    case Kind::kFifoReaderAfter:
      EXPECT_EQ(readLater, "new\n");
      break;
    case Kind::kFifoInputReading:
      EXPECT_EQ(inFifo, "");
      break;
    default:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Output,
    ::testing::Values(
        OutputCase{"NewFileIsMade", Kind::kAbsent, OutputOpened::kOpened, 0,
                   false},
        OutputCase{"FileIsCutAndKept", Kind::kFile, OutputOpened::kOpened, 0,
                   false},
        OutputCase{"FileKeepsItsAcl", Kind::kFileWithAcl, OutputOpened::kOpened,
                   0, false},
        OutputCase{"FolderRefused", Kind::kFolder, OutputOpened::kFailed,
                   EISDIR, false},
        OutputCase{"InAFolderThatIsNotThere", Kind::kMissingFolder,
                   OutputOpened::kFailed, ENOENT, false},
        OutputCase{"DeviceMayBeAnInput", Kind::kDevice, OutputOpened::kOpened,
                   0, false},
        OutputCase{"FifoWithItsReader", Kind::kFifoReaderFirst,
                   OutputOpened::kOpened, 0, false},
        OutputCase{"FifoWaitsForItsReader", Kind::kFifoReaderAfter,
                   OutputOpened::kOpened, 0, false},
        OutputCase{"FifoThatIsAnInputIsNotWaitedOn", Kind::kFifoInput,
                   OutputOpened::kIsInput, 0, true},
        OutputCase{"FifoThatIsAnInputBeingRead", Kind::kFifoInputReading,
                   OutputOpened::kIsInput, 0, true},
        OutputCase{"FileThatIsAnInput", Kind::kFileInput,
                   OutputOpened::kIsInput, 0, false},
        OutputCase{"StandardOutput", Kind::kStandardOutput,
                   OutputOpened::kOpened, 0, false},
        OutputCase{"StandardOutputThatIsAnInput", Kind::kStandardOutputInput,
                   OutputOpened::kIsInput, 0, false},
        OutputCase{"StandardOutputAppendingToAnInput",
                   Kind::kStandardOutputAppendedInput, OutputOpened::kIsInput,
                   0, true}),
    CaseName());

// A standard output closed when the tool started is /dev/null now, and no
// place for an output.
TEST(OutputOnAClosedStandardOutput, FailsAsClosed) {
  const Forked run = RunForked([] {
    close(STDOUT_FILENO);
    if (!OpenStandardStreams()) return 2;
    const OutputFile output = OpenOutputFile("", {});
    return output.outcome == OutputOpened::kFailed && output.error == EBADF ? 0
                                                                            : 1;
  });
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
