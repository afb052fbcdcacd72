// SPDX-License-Identifier: MIT
// What the program relies on from its platform, call by call: one suite,
// built for each implementation the program is linked to (the Linux layer,
// the tests' fake platform, the real Windows API, under Wine here), each
// named by the instantiation. What an implementation keeps apart from the
// contract on purpose is listed below, and those checks are skipped on it
// with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "case_name.h"
#include "levels_oracle.h"
#include "platform/platform.h"

namespace {

// Values no call has handed out. (The system ignores a handle's two lowest
// bits, so a value off the multiples of four may still name something.)
const HANDLE kUnknownHandles[] = {(HANDLE)(intptr_t)0x40000,
                                  (HANDLE)(intptr_t)0x3fffffc};

#ifdef _WIN32
// Wine runs the Windows build, but is not Windows everywhere.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != NULL && GetProcAddress(ntdll, "wine_get_version") != NULL;
}
#endif

struct Implementation {
  const char* name;
  // Check, and why this implementation differs there.
  std::map<std::string, const char*> kept;
};

void PrintTo(const Implementation& implementation, std::ostream* os) {
  *os << implementation.name;
}

// The one this suite is linked to.
Implementation Linked() {
#if defined(_WIN32)
  if (UnderWine()) {
    return {"Wine",
            {{"TheBoostSwitchRefusesNullAndUnknownHandles",
              "Wine's boost switch accepts any handle"}}};
  }
  return {"Windows", {}};
#elif defined(PRIORITY_TRACE_FAKE_CONTRACT)
  return {"Fake",
          {{"AThreadThatCannotBeMadeGivesNullAndTheSystemsReason",
            "the fake makes every thread asked for, whatever its stack: its "
            "creations fail on request (create-fails)"}}};
#else
  return {"Linux", {}};
#endif
}

class Contract : public ::testing::TestWithParam<Implementation> {
 protected:
  void SetUp() override {
    const std::string check =
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const auto kept = GetParam().kept.find(check.substr(0, check.find('/')));
    if (kept != GetParam().kept.end()) {
      GTEST_SKIP() << GetParam().name << ": " << kept->second;
    }
  }
};

std::atomic<bool> Release;
std::atomic<intptr_t> Ran;

DWORD WINAPI RecordParameter(LPVOID parameter) {
  Ran = (intptr_t)parameter;
  return (DWORD)(intptr_t)parameter;
}

DWORD WINAPI WaitForRelease(LPVOID) {
  while (!Release) std::this_thread::sleep_for(std::chrono::microseconds(500));
  return 0;
}

TEST_P(Contract, AThreadRunsItsRoutineAndCanBeWaitedForMoreThanOnce) {
  Ran = 0;
  HANDLE thread = CreateThread(NULL, 0, RecordParameter, (LPVOID)42, 0, NULL);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(Ran.load(), 42);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
}

// A stack larger than half the address space cannot be had.
TEST_P(Contract, AThreadThatCannotBeMadeGivesNullAndTheSystemsReason) {
  const SIZE_T tooLarge = (SIZE_T)-1 / 2;
  EXPECT_EQ(CreateThread(NULL, tooLarge, RecordParameter, NULL, 0, NULL),
            nullptr);
  const DWORD reason = GetLastError();
  EXPECT_NE(reason, 0u);
  const DWORD flags =
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  char words[256];
  const DWORD length =
      FormatMessageA(flags, NULL, reason, 0, words, sizeof words, NULL);
  EXPECT_GT(length, 0u) << reason;
  EXPECT_EQ(std::strlen(words), length) << reason;
  char tiny[2] = {'x', 'x'};
  EXPECT_EQ(FormatMessageA(flags, NULL, reason, 0, tiny, sizeof tiny, NULL),
            0u);
}

TEST_P(Contract, AWaitWithATimeLimitEndsWhileTheThreadRuns) {
  Release = false;
  HANDLE thread = CreateThread(NULL, 0, WaitForRelease, NULL, 0, NULL);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  Release = true;
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
}

TEST_P(Contract, NullAndUnknownHandlesAreRefusedAtOnce) {
  EXPECT_EQ(WaitForSingleObject(NULL, INFINITE), WAIT_FAILED);
  EXPECT_FALSE(SetThreadPriority(NULL, THREAD_PRIORITY_NORMAL));
  EXPECT_EQ(GetPriorityClass(NULL), 0u);
  for (HANDLE unknown : kUnknownHandles) {
    EXPECT_EQ(WaitForSingleObject(unknown, INFINITE), WAIT_FAILED) << unknown;
    EXPECT_FALSE(SetThreadPriority(unknown, THREAD_PRIORITY_NORMAL)) << unknown;
    EXPECT_EQ(GetPriorityClass(unknown), 0u) << unknown;
  }
}

// Windows refuses an invalid handle here, as everywhere (ERROR_INVALID_HANDLE).
TEST_P(Contract, TheBoostSwitchRefusesNullAndUnknownHandles) {
  EXPECT_FALSE(SetThreadPriorityBoost(NULL, TRUE));
  for (HANDLE unknown : kUnknownHandles) {
    EXPECT_FALSE(SetThreadPriorityBoost(unknown, TRUE)) << unknown;
  }
}

std::atomic<int> OwnBoost;

DWORD WINAPI SwitchOwnBoostOff(LPVOID) {
  OwnBoost = SetThreadPriorityBoost(GetCurrentThread(), TRUE) != FALSE;
  return WaitForRelease(NULL);
}

TEST_P(Contract, BoostSwitchWorksOnRealAndPseudoHandles) {
  OwnBoost = -1;
  Release = false;
  HANDLE thread = CreateThread(NULL, 0, SwitchOwnBoostOff, NULL, 0, NULL);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(SetThreadPriorityBoost(thread, TRUE));
  Release = true;
  WaitForSingleObject(thread, INFINITE);
  EXPECT_EQ(OwnBoost.load(), 1);
}

std::atomic<int> OwnLevel;
std::atomic<int> OwnResult;

DWORD WINAPI SetOwnLevel(LPVOID) {
  OwnResult = SetThreadPriority(GetCurrentThread(), OwnLevel) != FALSE;
  return 0;
}

// Each level on a thread of its own, from inside and through its handle, so
// that no level outlives its check.
TEST_P(Contract, TheSevenLevelsAreTakenAndOtherValuesRefused) {
  for (const OracleLevel& level : kOracle) {
    OwnLevel = level.value;
    OwnResult = -1;
    WaitForSingleObject(CreateThread(NULL, 0, SetOwnLevel, NULL, 0, NULL),
                        INFINITE);
    EXPECT_EQ(OwnResult.load(), 1) << level.name << " through the pseudo";

    Release = false;
    HANDLE parked = CreateThread(NULL, 0, WaitForRelease, NULL, 0, NULL);
    EXPECT_TRUE(SetThreadPriority(parked, level.value))
        << level.name << " through the handle";
    Release = true;
    WaitForSingleObject(parked, INFINITE);
  }
  for (int other : {-16, -14, -3, 3, 14, 16}) {
    OwnLevel = other;
    OwnResult = -1;
    WaitForSingleObject(CreateThread(NULL, 0, SetOwnLevel, NULL, 0, NULL),
                        INFINITE);
    EXPECT_EQ(OwnResult.load(), 0) << other;
  }
}

CRITICAL_SECTION Lock;
long Counter;

DWORD WINAPI CountUnderTheLock(LPVOID) {
  for (int i = 0; i < 20000; ++i) {
    EnterCriticalSection(&Lock);
    EnterCriticalSection(&Lock);  // the owner may enter again
    const long seen = Counter;
    if (i % 64 == 0) std::this_thread::yield();
    Counter = seen + 1;
    LeaveCriticalSection(&Lock);
    LeaveCriticalSection(&Lock);
  }
  return 0;
}

TEST_P(Contract, TheLockGivesMutualExclusion) {
  InitializeCriticalSection(&Lock);
  HANDLE threads[6];
  for (HANDLE& thread : threads) {
    thread = CreateThread(NULL, 0, CountUnderTheLock, NULL, 0, NULL);
  }
  for (HANDLE thread : threads) WaitForSingleObject(thread, INFINITE);
  EXPECT_EQ(Counter, 6 * 20000);
}

TEST_P(Contract, TheOwnProcessOpensForItsClass) {
  HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  ASSERT_NE(process, nullptr);
  const DWORD classes[] = {IDLE_PRIORITY_CLASS,   BELOW_NORMAL_PRIORITY_CLASS,
                           NORMAL_PRIORITY_CLASS, ABOVE_NORMAL_PRIORITY_CLASS,
                           HIGH_PRIORITY_CLASS,   REALTIME_PRIORITY_CLASS};
  const DWORD own = GetPriorityClass(process);
  EXPECT_NE(std::find(std::begin(classes), std::end(classes), own),
            std::end(classes))
      << own;
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0), nullptr);
  HANDLE thread = CreateThread(NULL, 0, RecordParameter, NULL, 0, NULL);
  EXPECT_EQ(GetPriorityClass(thread), 0u);
  WaitForSingleObject(thread, INFINITE);
}

INSTANTIATE_TEST_SUITE_P(Platform, Contract, ::testing::Values(Linked()),
                         CaseName());

}  // namespace
