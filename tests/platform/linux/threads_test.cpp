// SPDX-License-Identifier: MIT
// What our own layer does beyond what the platforms share: kernel ids, the
// pseudo-handle's scheduling, handles of the wrong kind.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "platform/linux/sched_attr.h"
#include "platform/platform.h"

namespace {

DWORD WINAPI ReturnParameter(LPVOID parameter) {
  return (DWORD)(intptr_t)parameter;
}

std::atomic<DWORD> SeenTid;
DWORD WINAPI RecordTid(LPVOID) {
  SeenTid = (DWORD)syscall(SYS_gettid);
  return 0;
}

TEST(Threads, TheThreadIdGivenIsTheKernels) {
  DWORD tid = 0;
  HANDLE thread = CreateThread(NULL, 0, RecordTid, NULL, 0, &tid);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(SeenTid.load(), tid);
}

// Beyond what the program relies on: a process handle is no thread here
// (the system would wait for the process), nor is a value off the multiples
// of four (the system would ignore its low bits), no routine makes no
// thread, and flags are not carried over.
TEST(Threads, HandlesThatNameNoThreadAreRefused) {
  EXPECT_EQ(WaitForSingleObject((HANDLE)(intptr_t)0x13, INFINITE), WAIT_FAILED);
  EXPECT_FALSE(SetThreadPriorityBoost((HANDLE)(intptr_t)0x13, TRUE));
  HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_FAILED);
  EXPECT_FALSE(SetThreadPriorityBoost(process, TRUE));
  EXPECT_FALSE(SetThreadPriority(process, THREAD_PRIORITY_NORMAL));
  EXPECT_EQ(CreateThread(NULL, 0, NULL, NULL, 0, NULL), nullptr);
  EXPECT_EQ(CreateThread(NULL, 0, ReturnParameter, NULL, 4, NULL), nullptr);
}

TEST(Threads, BoostSwitchOnTheCallingThreadEitherWay) {
  EXPECT_TRUE(SetThreadPriorityBoost(GetCurrentThread(), TRUE));
  EXPECT_TRUE(SetThreadPriorityBoost(GetCurrentThread(), FALSE));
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

TEST(Process, TheClassQueryNeedsAProcessHandleWithQueryRights) {
  EXPECT_EQ(GetCurrentProcessId(), (DWORD)getpid());
  EXPECT_EQ(GetPriorityClass((HANDLE)(intptr_t)0x44), 0u);
  EXPECT_EQ(GetPriorityClass(OpenProcess(0, FALSE, GetCurrentProcessId())), 0u);
}

}  // namespace
