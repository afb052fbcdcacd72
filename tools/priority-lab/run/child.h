// SPDX-License-Identifier: MIT
// One run as a child process: the set-up taken in the child before exec,
// never in the lab, and the lab's stop signals waited for beside it. The
// child leads a process group of its own, and the whole group ends with it.
#ifndef PRIORITY_LAB_RUN_CHILD_H
#define PRIORITY_LAB_RUN_CHILD_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "results/run.h"
#include "setup/setups.h"

// The most a child may write into one file: a report this long is refused.
inline constexpr std::int64_t kLongestOutput = 64 << 20;

// Seconds of real-time processor time a child under rr or fifo may use
// without blocking (RLIMIT_RTTIME): a whole run takes about 1.2 s here. At
// the soft limit the kernel sends SIGXCPU, which ends a program that does
// not catch it; at the hard one, SIGKILL.
inline constexpr int kRealtimeSeconds = 60;
inline constexpr int kRealtimeHardSeconds = 65;

struct ChildCommand {
  std::string path;  // the program: its argv[0], and executed unless execFd
  int execFd = -1;   // else executed through this descriptor
  bool execScript = false;        // execFd is a script its interpreter reads
  std::vector<std::string> args;  // its arguments after argv[0]
  const Setup* setup = nullptr;
  int out = -1;  // its standard output and error, write-only
  int err = -1;
  int timeout = 0;  // seconds before the run is ended; 0: none
  // Called once the program is known to have been executed, before it ends.
  std::function<void(pid_t)> started;
};

// Blocks the signals that end the lab (INT, TERM, HUP, PIPE, QUIT, USR1,
// USR2, ALRM) and SIGCHLD, so that it waits for them beside its child
// instead of dying of them. One ignored when the lab started stays ignored.
void BlockStopSignals();

// The signal that asked the lab to stop so far, or 0.
int StopSignal();

// "SIGTERM", "SIGHUP", ...
std::string SignalName(int signal);

// Runs the child to its end, calling tick about every quarter second. A
// stop signal, the timeout or an output too long ends its group: SIGTERM,
// and SIGKILL should any of it linger.
ChildResult RunChild(const ChildCommand& command,
                     const std::function<void()>& tick);

// "exit status 1", "killed by signal 9 (SIGKILL)", "timed out after 600
// s", what the set-up could not take, or, for a real-time run, the limit
// of RLIMIT_RTTIME that ended it.
std::string StatusText(const ChildResult& result);

#endif
