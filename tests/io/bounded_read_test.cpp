// SPDX-License-Identifier: MIT
// A regular file read whole up to its bound: exactly the bound is read, one
// byte more is too long, and nothing but a regular file is read at all.
#include "io/bounded_read.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "case_name.h"
#include "folder.h"

namespace {

// A run of bytes no two blocks of which are alike, so that a block read
// twice or skipped shows.
std::string Bytes(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t at = 0; at < size; ++at) {
    text[at] = static_cast<char>('a' + (at * 7 + at / 65536) % 26);
  }
  return text;
}

enum class Kind { kFile, kNothing, kFolder, kFifo, kLink, kUnreadable };

struct ReadCase {
  const char* name;
  Kind kind;
  std::size_t size;  // of the file (the link's target)
  std::size_t most;
  Links links;
  FileRead outcome;
  int error;  // for kMissing and kFailed
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class BoundedRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(BoundedRead, ReadsARegularFileUpToItsBound) {
  const ReadCase& c = GetParam();
  if (c.kind == Kind::kUnreadable && geteuid() == 0) {
    GTEST_SKIP() << "root reads a file whatever its mode";
  }
  Folder folder;
  const std::string path = folder / "it";
  const std::string text = Bytes(c.size);
  const std::string target = c.kind == Kind::kLink ? folder / "target" : path;
  if (c.kind == Kind::kFile || c.kind == Kind::kLink ||
      c.kind == Kind::kUnreadable) {
    std::ofstream(target, std::ios::binary) << text;
  }
  if (c.kind == Kind::kLink) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  }
  if (c.kind == Kind::kFolder) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  }
  // A FIFO without a writer: waited on, it would never end.
  if (c.kind == Kind::kFifo) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  }
  if (c.kind == Kind::kUnreadable) {
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
  }

  const FileText read = ReadRegularFile(AT_FDCWD, path, c.most, c.links);
  EXPECT_EQ(read.outcome, c.outcome);
  switch (c.outcome) {
    case FileRead::kRead:
      EXPECT_EQ(read.text, text);
      break;
    case FileRead::kTooLong:
      EXPECT_EQ(read.text, text.substr(0, c.most));
      break;
    default:
      EXPECT_EQ(read.text, "");
      break;
  }
  if (c.outcome == FileRead::kMissing || c.outcome == FileRead::kFailed) {
    EXPECT_EQ(read.error, c.error);
  }
  struct stat st;
  if (c.outcome == FileRead::kRead && stat(path.c_str(), &st) == 0) {
    EXPECT_TRUE(IsSameFile(st, read.file));
  }
}

constexpr std::size_t kBlock = 64 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedRead,
    ::testing::Values(ReadCase{"Empty", Kind::kFile, 0, 10, Links::kFollow,
                               FileRead::kRead, 0},
                      ReadCase{"BelowTheBound", Kind::kFile, 9, 10,
                               Links::kFollow, FileRead::kRead, 0},
                      ReadCase{"ExactlyTheBound", Kind::kFile, 10, 10,
                               Links::kFollow, FileRead::kRead, 0},
                      ReadCase{"OneByteOver", Kind::kFile, 11, 10,
                               Links::kFollow, FileRead::kTooLong, 0},
                      ReadCase{"NothingAllowed", Kind::kFile, 0, 0,
                               Links::kFollow, FileRead::kRead, 0},
                      ReadCase{"OneByteOverNothing", Kind::kFile, 1, 0,
                               Links::kFollow, FileRead::kTooLong, 0},
                      ReadCase{"ExactlyABlock", Kind::kFile, kBlock, kBlock,
                               Links::kFollow, FileRead::kRead, 0},
                      ReadCase{"ABlockAndOneOver", Kind::kFile, kBlock + 1,
                               kBlock, Links::kFollow, FileRead::kTooLong, 0},
                      ReadCase{"ManyBlocksExactly", Kind::kFile,
                               3 * kBlock + 17, 3 * kBlock + 17, Links::kFollow,
                               FileRead::kRead, 0},
                      ReadCase{"ManyBlocksOneOver", Kind::kFile,
                               3 * kBlock + 18, 3 * kBlock + 17, Links::kFollow,
                               FileRead::kTooLong, 0},
                      ReadCase{"FarOver", Kind::kFile, 5 * kBlock, 100,
                               Links::kFollow, FileRead::kTooLong, 0},
                      ReadCase{"Missing", Kind::kNothing, 0, 10, Links::kFollow,
                               FileRead::kMissing, ENOENT},
                      ReadCase{"Folder", Kind::kFolder, 0, 10, Links::kFollow,
                               FileRead::kNotRegular, 0},
                      ReadCase{"FifoNotWaitedOn", Kind::kFifo, 0, 10,
                               Links::kFollow, FileRead::kNotRegular, 0},
                      ReadCase{"LinkFollowed", Kind::kLink, 5, 10,
                               Links::kFollow, FileRead::kRead, 0},
                      ReadCase{"LinkRefused", Kind::kLink, 5, 10,
                               Links::kRefuse, FileRead::kFailed, ELOOP},
                      ReadCase{"Unreadable", Kind::kUnreadable, 5, 10,
                               Links::kFollow, FileRead::kFailed, EACCES}),
    CaseName());

// The bytes this process has read so far, as the kernel counts them; -1
// where it does not.
long long BytesRead() {
  std::ifstream in("/proc/self/io");
  std::string field;
  long long value = -1;
  while (in >> field) {
    if (field == "rchar:") {
      in >> value;
      return value;
    }
  }
  return -1;
}

// A file far past its bound is known too long from one byte past it, not a
// block past it.
TEST(BoundedReadCost, ReadsNoMoreThanOneBytePastTheBound) {
  Folder folder;
  const std::string path = folder / "long";
  std::ofstream(path, std::ios::binary) << Bytes(8 * kBlock);
  const long long before = BytesRead();
  if (before < 0) GTEST_SKIP() << "the kernel does not count what is read";
  // Counting what is read reads too, as much as /proc/self/io holds: a few
  // bytes more by the last count, as its figures gain digits.
  const long long counting = BytesRead() - before;
  const long long start = BytesRead();
  const FileText read = ReadRegularFile(AT_FDCWD, path, 1000);
  const long long used = BytesRead() - start - counting;
  EXPECT_EQ(read.outcome, FileRead::kTooLong);
  EXPECT_GE(used, 1001);
  EXPECT_LE(used, 1001 + 16);
}

// A file of the system says it is empty, and holds more.
TEST(BoundedReadOfTheSystem, TrustsNoSizeTheFileGives) {
  const FileText whole = ReadRegularFile(AT_FDCWD, "/proc/self/cmdline", 4096);
  EXPECT_EQ(whole.outcome, FileRead::kRead);
  EXPECT_FALSE(whole.text.empty());
  const FileText cut = ReadRegularFile(AT_FDCWD, "/proc/self/cmdline", 3);
  EXPECT_EQ(cut.outcome, FileRead::kTooLong);
  EXPECT_EQ(cut.text, whole.text.substr(0, 3));
}

// Named in a folder opened already, or read from a descriptor opened
// already: from the start, the descriptor's offset left where it was.
TEST(BoundedReadOpened, ReadsFromTheStartAndLeavesTheOffset) {
  Folder folder;
  std::ofstream(folder / "table.tsv", std::ios::binary) << "a\tb\n1\t2\n";
  const int dir = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  const FileText named = ReadRegularFile(dir, "table.tsv", 100);
  EXPECT_EQ(named.outcome, FileRead::kRead);
  EXPECT_EQ(named.text, "a\tb\n1\t2\n");
  const int fd = openat(dir, "table.tsv", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
  const FileText opened = ReadOpenedFile(fd, 100);
  EXPECT_EQ(opened.outcome, FileRead::kRead);
  EXPECT_EQ(opened.text, "a\tb\n1\t2\n");
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 4);
  EXPECT_EQ(ReadOpenedFile(fd, 7).outcome, FileRead::kTooLong);
  EXPECT_EQ(ReadOpenedFile(dir, 100).outcome, FileRead::kNotRegular);
  close(fd);
  close(dir);
  EXPECT_EQ(ReadOpenedFile(fd, 100).outcome, FileRead::kFailed);
  EXPECT_EQ(ReadOpenedFile(fd, 100).error, EBADF);
}

}  // namespace
