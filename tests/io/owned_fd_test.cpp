// SPDX-License-Identifier: MIT
// A descriptor with one owner: closed once, when its owner goes or says so,
// and never by one that gave it up.
#include "io/owned_fd.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) >= 0; }

int OpenNull() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(OwnedFd, ClosesWhatItHoldsWhenItGoes) {
  int fd = -1;
  {
    const OwnedFd owned(OpenNull());
    fd = owned.get();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(static_cast<bool>(owned));
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));
}

TEST(OwnedFd, AFailedOpenHoldsNone) {
  const OwnedFd owned(open("/nonexistent/file", O_RDONLY));
  EXPECT_FALSE(static_cast<bool>(owned));
  EXPECT_EQ(owned.get(), -1);
  EXPECT_FALSE(static_cast<bool>(OwnedFd()));
}

TEST(OwnedFd, MovesToOneOwner) {
  OwnedFd first(OpenNull());
  const int fd = first.get();
  OwnedFd second(std::move(first));
  EXPECT_EQ(first.get(), -1);
  EXPECT_EQ(second.get(), fd);
  // Taking another's closes what it held before.
  OwnedFd third(OpenNull());
  const int replaced = third.get();
  third = std::move(second);
  EXPECT_EQ(third.get(), fd);
  EXPECT_EQ(second.get(), -1);
  EXPECT_FALSE(IsOpen(replaced));
  EXPECT_TRUE(IsOpen(fd));
}

TEST(OwnedFd, ReleasedIsLeftOpen) {
  int fd = -1;
  {
    OwnedFd owned(OpenNull());
    fd = owned.Release();
    EXPECT_FALSE(static_cast<bool>(owned));
  }
  EXPECT_TRUE(IsOpen(fd));
  close(fd);
}

TEST(OwnedFd, ClosesOnceWhenAsked) {
  OwnedFd owned(OpenNull());
  const int fd = owned.get();
  EXPECT_TRUE(owned.Close());
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_FALSE(static_cast<bool>(owned));
  // Again, nothing: another descriptor may have its number by now.
  const int next = OpenNull();
  EXPECT_TRUE(owned.Close());
  EXPECT_TRUE(IsOpen(next));
  close(next);
}

TEST(OwnedFd, ACloseThatFailsSaysWhy) {
  // A number no descriptor has: close fails, and says so.
  OwnedFd owned(OpenNull());
  close(owned.get());
  errno = 0;
  EXPECT_FALSE(owned.Close());
  EXPECT_EQ(errno, EBADF);
}

TEST(OwnedFd, GoingLeavesErrnoAsItWas) {
  {
    const OwnedFd owned(OpenNull());
    errno = ENOSPC;
  }
  EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
