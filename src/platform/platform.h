// SPDX-License-Identifier: MIT
// The one header through which the program reaches the operating system.
//
// On Windows this is the system's own API. Elsewhere it declares our own
// layer under the same names, carried onto POSIX threads and the Linux
// scheduler (src/platform/linux/). Only what the program calls is declared.
//
// What a platform owes the program, call by call. The same suite checks it
// on the Linux layer, on the tests' fake platform and on the real API under
// Wine (tests/platform/contract_test.cpp).
//
// CreateThread(NULL, 0, routine, parameter, 0, NULL)
//   Starts a thread running routine(parameter) at once and gives a handle to
//   it, usable to wait on it and to change its scheduling; NULL when no
//   thread could be made, and then GetLastError() gives the calling thread
//   the system's code of why. The thread may run before the call returns.
// FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
//                NULL, code, 0, buffer, size, NULL)
//   Writes the system's words for such a code into buffer, ended by a null,
//   and gives their length; 0 when it has no words or they do not fit.
// WaitForSingleObject(thread, INFINITE)
//   Returns WAIT_OBJECT_0 once the thread has ended, for as many waits as
//   are made; a wait with a time limit gives WAIT_TIMEOUT while it runs. A
//   null or unknown handle gives WAIT_FAILED at once.
// GetCurrentThread()
//   A pseudo-handle that means the calling thread, valid from its first
//   instruction, whatever else knows of the thread.
// SetThreadPriorityBoost(thread, TRUE)
//   Stops temporary priority boosts for the thread, through its handle or
//   the pseudo-handle: nonzero on success, zero for a null or unknown handle.
// SetThreadPriority(thread, level)
//   Runs the thread at one of the seven levels THREAD_PRIORITY_IDLE ...
//   THREAD_PRIORITY_TIME_CRITICAL from then on: nonzero on success, zero for
//   any other value or a null or unknown handle.
// InitializeCriticalSection, EnterCriticalSection, LeaveCriticalSection
//   A lock set up once before any thread uses it. It gives mutual exclusion;
//   a waiter waits as long as it takes; the owner may enter again.
// GetCurrentProcessId, OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, id)
//   The process's own id, and a handle to it with query rights, or NULL.
// GetPriorityClass(process)
//   The class the process runs in, one of the six *_PRIORITY_CLASS values;
//   0 for a null or unknown handle or one without query rights.
//
// Nothing is released: every handle and the lock live until the process
// ends.
#ifndef PRIORITY_TRACE_PLATFORM_H
#define PRIORITY_TRACE_PLATFORM_H

#ifdef _WIN32

#include <windows.h>

#else

#include <pthread.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#define WINAPI

typedef void* HANDLE;
typedef uint32_t DWORD;
typedef int BOOL;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef DWORD* LPDWORD;
typedef size_t SIZE_T;
typedef struct SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

typedef struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
  int spinCount;  // tries before a waiter sleeps
} CRITICAL_SECTION;

#define TRUE 1
#define FALSE 0

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define PROCESS_QUERY_INFORMATION 0x0400u

#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define REALTIME_PRIORITY_CLASS 0x00000100u
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000u
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000u

// Threads. A handle stays valid until the process ends; nothing is closed.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD flags, LPDWORD threadId);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// A pseudo-handle that always means the calling thread.
HANDLE GetCurrentThread(void);
BOOL SetThreadPriorityBoost(HANDLE thread, BOOL disableBoost);
BOOL SetThreadPriority(HANDLE thread, int priority);

// Why the calling thread's last failed call failed.
DWORD GetLastError(void);
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId,
                     DWORD languageId, LPSTR buffer, DWORD size,
                     va_list* arguments);

// The lock.
void InitializeCriticalSection(CRITICAL_SECTION* lock);
void EnterCriticalSection(CRITICAL_SECTION* lock);
void LeaveCriticalSection(CRITICAL_SECTION* lock);

// The process.
DWORD GetCurrentProcessId(void);
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
DWORD GetPriorityClass(HANDLE process);

#endif

#endif
