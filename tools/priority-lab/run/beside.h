// SPDX-License-Identifier: MIT
// What runs beside a run: busy programs that only spin on the set-up's
// processors, each at its nice value, in the lab's session or a new one,
// in a control group the lab makes for them; started just before the run
// and ended with it. And the guardian: a child of the lab that, when the
// lab ends however it ends (SIGKILL too), writes back the autogroup setting
// the lab found and removes the control groups it made.
//
// A busy program is the lab forked, never executed again: it holds no more
// than the lab's pages, and it dies with the lab by PR_SET_PDEATHSIG. The
// lab ends it through a pidfd, which cannot name another process.
#ifndef PRIORITY_LAB_RUN_BESIDE_H
#define PRIORITY_LAB_RUN_BESIDE_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "io/owned_fd.h"
#include "setup/setups.h"

// Where the lab may make control groups: the cgroup v2 tree with the cpu
// controller, or else v1's cpu hierarchy.
struct GroupPlace {
  int version = 0;     // 2 or 1; 0: none
  std::string folder;  // the groups are made in it
  std::string why;     // why there is none
};

// The place found from /proc/self/cgroup and /proc/self/mounts: under v2
// beside the lab's own group (in its parent, the root's children where the
// lab is in the root), where cpu is in that folder's cgroup.subtree_control;
// under v1 inside the lab's own cpu group; writable by the lab.
GroupPlace FindGroupPlace();

// cpu.weight W as v1's cpu.shares: W * 1024 / 100, as systemd converts it.
long SharesOfWeight(int weight);

// Why the set-up's busy programs cannot be started here, or "".
std::string WhyNotBeside(const Setup& setup, const GroupPlace& place);

// Where a process is: its autogroup ("/autogroup-25 nice 0"), its cpu
// control group ("1:cpu:/x" or "0::/x") and that group's weight ("cpu.shares
// 1024", "cpu.weight 100"; "" for the root group or where not read).
struct ProcessGroups {
  std::string autogroup, cgroup, weight;
};
ProcessGroups GroupsOf(pid_t pid);

// The busy programs of one run.
struct Beside {
  std::vector<pid_t> pids;
  std::vector<OwnedFd> pidfds;
  std::vector<ProcessGroups> groups;  // by busy program, as read at start
  std::string group;                  // the control group made, or ""
  std::string weightText;             // "cpu.weight 300" or "cpu.shares 3072"
  double headStart = 0;               // seconds they ran before the run
};

// Starts setup.beside's busy programs, each in its place and spinning, and
// waits until each has run a little, so that they are running when the run
// begins. False with why in error, nothing left running.
bool StartBeside(const Setup& setup, const GroupPlace& place, Beside& beside,
                 std::string& error);

// Ends them (SIGKILL), reaps them and removes their group.
void EndBeside(Beside& beside);

// The guardian: -1 pid where there is none.
struct Guardian {
  pid_t pid = -1;
  OwnedFd pipe;    // its end in the lab; closed, the guardian restores
  int found = -1;  // the autogroup setting it writes back, -1: none
};

// Forks the guardian, which waits for the pipe to close and then writes
// found back into kernel.sched_autogroup_enabled (where found is 0 or 1)
// and removes every group named by groupPrefix in place.folder. False with
// why in error.
bool StartGuardian(int found, const GroupPlace& place,
                   const std::string& groupPrefix, Guardian& guardian,
                   std::string& error);

// Closes the pipe and waits for the guardian to finish; true where the
// setting is the one found again.
bool EndGuardian(Guardian& guardian);

// What a lab holds of what runs beside its runs: where it makes groups, its
// guardian, and the autogroup setting as found and as the lab set it.
struct BesideState {
  GroupPlace place;
  Guardian guardian;
  std::string guardianFailure;  // why there is none where one was needed
  pid_t guardianPid = -1;       // as it was, once it has finished too
  int found = -1;               // the setting when the lab began
  int current = -1;             // as the lab last set it
  bool changed = false;         // the lab set it at least once
  bool restored = false;        // found again once the guardian finished
};

// Sets kernel.sched_autogroup_enabled; false with why in error.
bool SetAutogroup(int enabled, std::string& error);

// The prefix of the lab's control groups' names: "priority-lab-PID-".
std::string GroupPrefix();

#endif
