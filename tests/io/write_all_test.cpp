// SPDX-License-Identifier: MIT
// A whole text written however little each write puts: the shim linked into
// this test cuts writes short, as a pipe, a socket or a file at its limit
// may; every byte arrives in order, and a write that fails is told.
#include "io/write_all.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "case_name.h"
#include "folder.h"
#include "forked.h"
#include "read_file.h"
#include "short_writes.h"

namespace {

// Bytes no two runs of which are alike, so that a piece lost or put twice
// shows.
std::string Text(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t at = 0; at < size; ++at) {
    text[at] = static_cast<char>('a' + (at * 7 + at / 251) % 26);
  }
  return text;
}

enum class Into { kFile, kPipe };

struct WriteCase {
  const char* name;
  Into into;
  std::size_t size;
  std::size_t most;  // what each write puts at the most; 0 for all
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteAllOf : public ::testing::TestWithParam<WriteCase> {
 protected:
  void TearDown() override { CutWritesTo(0); }
};

TEST_P(WriteAllOf, PutsEveryByteInOrder) {
  const WriteCase& c = GetParam();
  const std::string text = Text(c.size);
  std::string arrived;
  const long cutBefore = WritesCut();
  if (c.into == Into::kFile) {
    Folder folder;
    const int fd = open((folder / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    CutWritesTo(c.most);
    EXPECT_TRUE(WriteAll(fd, text));
    CutWritesTo(0);
    close(fd);
    arrived = ReadFile(folder / "out");
  } else {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Read as it comes, so that a text larger than the pipe's buffer fits.
    std::thread reader([&] {
      char block[4096];
      for (ssize_t got; (got = read(ends[0], block, sizeof block)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        arrived.append(block, static_cast<std::size_t>(got));
      }
    });
    CutWritesTo(c.most);
    EXPECT_TRUE(WriteAll(ends[1], text));
    CutWritesTo(0);
    close(ends[1]);
    reader.join();
    close(ends[0]);
  }
  EXPECT_EQ(arrived.size(), text.size());
  EXPECT_TRUE(arrived == text) << "the bytes arrived differ";
  // The shim was at work wherever the text was longer than a write puts.
  if (c.most != 0 && c.size > c.most) {
    EXPECT_GE(WritesCut() - cutBefore,
              static_cast<long>((c.size - 1) / c.most));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteAllOf,
    ::testing::Values(WriteCase{"NothingToAFile", Into::kFile, 0, 1},
                      WriteCase{"OneByteToAFile", Into::kFile, 1, 1},
                      WriteCase{"ByteByByteToAFile", Into::kFile, 1000, 1},
                      WriteCase{"InPiecesToAFile", Into::kFile, 100000, 7},
                      WriteCase{"WholeToAFile", Into::kFile, 100000, 0},
                      WriteCase{"ByteByByteIntoAPipe", Into::kPipe, 3000, 1},
                      WriteCase{"InPiecesIntoAPipe", Into::kPipe, 1 << 20,
                                4093},
                      WriteCase{"WholeIntoAPipe", Into::kPipe, 1 << 20, 0}),
    CaseName());

// The kernel's own short write: a file at the size limit takes what fits,
// then refuses the rest (EFBIG), and that is told, not taken as done.
TEST(WriteAllAtTheFileSizeLimit, PutsWhatFitsAndFails) {
  Folder folder;
  const std::string path = folder / "out";
  const Forked run = RunForked([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return 4;
    errno = 0;
    if (WriteAll(fd, Text(1000))) return 1;
    return errno == EFBIG ? 0 : 2;
  });
  EXPECT_EQ(run.exitCode, 0) << "1: taken as written, 2: another errno";
  EXPECT_EQ(ReadFile(path), Text(100));
}

// A pipe whose reader is gone: the failure is told with its cause.
TEST(WriteAllIntoAPipeWithoutReader, FailsWithEpipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const Forked run = RunForked([&] {
    signal(SIGPIPE, SIG_IGN);
    errno = 0;
    if (WriteAll(ends[1], Text(10))) return 1;
    return errno == EPIPE ? 0 : 2;
  });
  close(ends[1]);
  EXPECT_EQ(run.exitCode, 0) << "1: taken as written, 2: another errno";
}

}  // namespace
