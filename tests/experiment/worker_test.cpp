// SPDX-License-Identifier: MIT
// The worker routine on its own, against the fake platform.
#include <gtest/gtest.h>

#include <cstring>

#include "experiment/experiment.h"
#include "fake_platform.h"

namespace {

class Worker : public ::testing::Test {
 protected:
  void SetUp() override {
    FakePlatformConfigure("");
    InitializeCriticalSection(&LogLock);
    std::memset(LogEntries, 0x7f, sizeof LogEntries);
  }
};

TEST_F(Worker, TheAppendThatFillsTheLogStopsItsWorker) {
  LogCount = LOG_LIMIT - 3;
  FakePlatformActAsWorker(5);
  EXPECT_EQ(WorkerProc((LPVOID)(intptr_t)5), 5u);
  EXPECT_EQ(LogCount, LOG_LIMIT);
  for (int pos = LOG_LIMIT - 3; pos < LOG_LIMIT; ++pos) {
    EXPECT_EQ(LogEntries[pos], 5) << pos;
  }
  EXPECT_EQ(LogEntries[LOG_LIMIT - 4], 0x7f);  // before it: untouched
}

TEST_F(Worker, AWorkerThatFindsTheLogFullWritesNothing) {
  LogCount = LOG_LIMIT;
  FakePlatformActAsWorker(2);
  EXPECT_EQ(WorkerProc((LPVOID)(intptr_t)2), 2u);
  EXPECT_EQ(LogCount, LOG_LIMIT);
  for (int pos = 0; pos < LOG_LIMIT; ++pos) {
    ASSERT_EQ(LogEntries[pos], 0x7f) << pos;
  }
}

TEST_F(Worker, RefusedSettingsEndTheWorkerWithoutEntries) {
  for (const char* words : {"boost-refused=1", "priority-refused=1"}) {
    FakePlatformConfigure(words);
    LogCount = 0;
    FakePlatformActAsWorker(1);
    EXPECT_EQ(WorkerProc((LPVOID)(intptr_t)1), 1u) << words;
    EXPECT_EQ(LogCount, 0) << words;
  }
}

}  // namespace
