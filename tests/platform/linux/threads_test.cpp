// Threads, waits, the lock and the process handle of our own layer.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "platform/linux/sched_attr.h"
#include "platform/platform.h"

namespace {

std::atomic<bool> Release;

DWORD WINAPI ReturnParameter(LPVOID parameter) {
  return (DWORD)(intptr_t)parameter;
}

DWORD WINAPI WaitForRelease(LPVOID) {
  while (!Release) usleep(500);
  return 0;
}

std::atomic<DWORD> SeenTid;
DWORD WINAPI RecordTid(LPVOID) {
  SeenTid = (DWORD)syscall(SYS_gettid);
  return 0;
}

TEST(Threads, AThreadRunsItsRoutineAndCanBeWaitedForMoreThanOnce) {
  DWORD tid = 0;
  HANDLE thread = CreateThread(NULL, 0, RecordTid, NULL, 0, &tid);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(SeenTid.load(), tid);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
}

TEST(Threads, AWaitWithATimeLimitEndsWhileTheThreadRuns) {
  Release = false;
  HANDLE thread = CreateThread(NULL, 0, WaitForRelease, NULL, 0, NULL);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  Release = true;
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
}

TEST(Threads, HandlesThatNameNoThreadAreRefused) {
  HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  for (HANDLE bogus : {(HANDLE)NULL, (HANDLE)(intptr_t)0x13,
                       (HANDLE)(intptr_t)0x40000, process}) {
    EXPECT_EQ(WaitForSingleObject(bogus, INFINITE), WAIT_FAILED);
    EXPECT_FALSE(SetThreadPriorityBoost(bogus, TRUE));
    EXPECT_FALSE(SetThreadPriority(bogus, THREAD_PRIORITY_NORMAL));
  }
  EXPECT_EQ(CreateThread(NULL, 0, NULL, NULL, 0, NULL), nullptr);
}

TEST(Threads, BoostSwitchWorksOnRealAndPseudoHandles) {
  EXPECT_TRUE(SetThreadPriorityBoost(GetCurrentThread(), TRUE));
  EXPECT_TRUE(SetThreadPriorityBoost(GetCurrentThread(), FALSE));
  Release = false;
  HANDLE thread = CreateThread(NULL, 0, WaitForRelease, NULL, 0, NULL);
  EXPECT_TRUE(SetThreadPriorityBoost(thread, TRUE));
  Release = true;
  WaitForSingleObject(thread, INFINITE);
}

TEST(Threads, PriorityOfAnEndedThreadOrAnUnknownValueIsRefused) {
  HANDLE thread = CreateThread(NULL, 0, ReturnParameter, (LPVOID)7, 0, NULL);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_FALSE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
  for (int value : {3, -3, 16, -16}) {
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), value)) << value;
  }
}

std::atomic<int> IdleResult{-1};
std::atomic<uint32_t> IdlePolicy;
DWORD WINAPI BecomeIdle(LPVOID) {
  IdleResult = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
  SchedAttr own;
  GetSchedAttr(0, &own);
  IdlePolicy = own.policy;
  return 0;
}

TEST(Threads, ThePseudoHandleMeansTheCallingThread) {
  SchedAttr before, after;
  ASSERT_EQ(GetSchedAttr(0, &before), 0);
  HANDLE thread = CreateThread(NULL, 0, BecomeIdle, NULL, 0, NULL);
  WaitForSingleObject(thread, INFINITE);
  ASSERT_EQ(GetSchedAttr(0, &after), 0);
  EXPECT_EQ(IdleResult.load(), TRUE);
  EXPECT_EQ(IdlePolicy.load(), (uint32_t)SCHED_IDLE);
  EXPECT_EQ(after.policy, before.policy);
  EXPECT_EQ(after.nice, before.nice);
}

CRITICAL_SECTION Lock;
long Counter;

DWORD WINAPI CountUnderTheLock(LPVOID) {
  for (int i = 0; i < 20000; ++i) {
    EnterCriticalSection(&Lock);
    EnterCriticalSection(&Lock);  // the owner may enter again
    const long seen = Counter;
    if (i % 64 == 0) sched_yield();
    Counter = seen + 1;
    LeaveCriticalSection(&Lock);
    LeaveCriticalSection(&Lock);
  }
  return 0;
}

TEST(Lock, GivesMutualExclusion) {
  InitializeCriticalSection(&Lock);
  HANDLE threads[6];
  for (HANDLE& thread : threads) {
    thread = CreateThread(NULL, 0, CountUnderTheLock, NULL, 0, NULL);
  }
  for (HANDLE thread : threads) WaitForSingleObject(thread, INFINITE);
  EXPECT_EQ(Counter, 6 * 20000);
}

TEST(Process, TheClassQueryNeedsAProcessHandleWithQueryRights) {
  EXPECT_EQ(GetCurrentProcessId(), (DWORD)getpid());
  EXPECT_EQ(GetPriorityClass(NULL), 0u);
  EXPECT_EQ(GetPriorityClass((HANDLE)(intptr_t)0x44), 0u);
  EXPECT_EQ(GetPriorityClass(OpenProcess(0, FALSE, GetCurrentProcessId())), 0u);
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0), nullptr);
  HANDLE thread = CreateThread(NULL, 0, ReturnParameter, NULL, 0, NULL);
  EXPECT_EQ(GetPriorityClass(thread), 0u);
  WaitForSingleObject(thread, INFINITE);
  HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  EXPECT_NE(GetPriorityClass(process), 0u);
}

}  // namespace
