// SPDX-License-Identifier: MIT
// A fake platform, linked in place of the real one, that refuses or fails on
// request and records what the program asked of it. Asked nothing, it keeps
// the platform's contract (src/platform/platform.h), which the contract suite
// checks on it as on the real ones.
//
// Configured by words, from the environment variable PRIORITY_TRACE_FAKE (for
// the whole program) or FakePlatformConfigure (in a test process):
//   boost-refused=I,J     SetThreadPriorityBoost refuses workers I and J
//   priority-refused=I    SetThreadPriority refuses worker I
//   create-fails=I        CreateThread returns NULL for worker I, the last
//                         error EAGAIN
//   late=I                worker I takes the lock only once the others ended
//   class=VALUE           GetPriorityClass gives VALUE (default 0x20)
//   trace                 each platform call is written to standard error
#ifndef PRIORITY_TRACE_FAKE_PLATFORM_H
#define PRIORITY_TRACE_FAKE_PLATFORM_H

void FakePlatformConfigure(const char* words);

// Makes the calling thread count as the worker with this index.
void FakePlatformActAsWorker(int index);

#endif
