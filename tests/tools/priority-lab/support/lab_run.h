// SPDX-License-Identifier: MIT
// Starting priority-lab on the stand-in, to wait for it or to signal it on
// its way.
#ifndef PRIORITY_TRACE_TESTS_LAB_RUN_H
#define PRIORITY_TRACE_TESTS_LAB_RUN_H

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "folder.h"
#include "read_file.h"
#include "subprocess.h"

// The stand-in told by words, counting its runs in state.
inline RunOptions StandIn(const std::string& words, const Folder& state) {
  RunOptions options;
  options.environment = {"LAB_STAND_IN=" + words,
                         "LAB_STAND_IN_STATE=" + state.path()};
  return options;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The lab on the stand-in in dir, one processor at nice 10 under
// SCHED_BATCH unless more arguments say otherwise (each option is given
// once).
// The lab's --timeout for a run made to hang: long enough that a stand-in
// pinned among a busy suite's processes has written what it was told to,
// and taken its handlers, before the lab ends it.
inline constexpr int kHangTimeout = 10;
inline const std::string kHangTimeoutText = std::to_string(kHangTimeout);
inline const std::string kTimedOut =
    "timed out after " + kHangTimeoutText + " s";

inline std::vector<std::string> StandInLab(
    const std::string& dir, int runs,
    const std::vector<std::string>& more = {}) {
  std::vector<std::string> command = {
      PRIORITY_LAB, "-n",         std::to_string(runs), "-o",        dir,
      "--program",  LAB_STAND_IN, "--levels",           LAB_STAND_IN};
  bool processors = false, nice = false, policy = false;
  for (const std::string& arg : more) {
    processors = processors || arg == "--processors";
    nice = nice || arg == "--nice";
    policy = policy || arg == "--policy";
  }
  if (!processors) command.insert(command.end(), {"--processors", "1"});
  if (!nice) command.insert(command.end(), {"--nice", "10"});
  if (!policy) command.insert(command.end(), {"--policy", "batch"});
  command.insert(command.end(), more.begin(), more.end());
  return command;
}

// The lab on its way, its standard output and error into the file out, in
// a process group of its own as a terminal's job.
inline pid_t StartLab(const std::vector<std::string>& command,
                      const RunOptions& options, const std::string& out) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    for (const std::string& entry : options.environment) {
      putenv(const_cast<char*>(entry.c_str()));
    }
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& word : command) {
      argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Waits while the lab runs for the file at path to appear; false when the
// lab ended first. Decided by what happens, never by how long it takes.
inline bool AwaitWhileRunning(pid_t lab, const std::string& path) {
  int status = 0;
  while (!Exists(path)) {
    if (waitpid(lab, &status, WNOHANG) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Whether the process is gone (or a zombie no one has reaped yet), waiting
// up to a minute for it to go: what is ended goes at once, what is not
// stays, so the wait decides nothing by its length.
inline bool Ends(pid_t pid) {
  for (int tries = 0; tries < 6000; ++tries) {
    if (kill(pid, 0) != 0) return true;
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat.size() &&
        stat[paren + 2] == 'Z') {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

#endif
