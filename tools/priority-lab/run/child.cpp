// SPDX-License-Identifier: MIT
#include "run/child.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "io/bounded_read.h"
#include "io/clock.h"
#include "model/linux_policies.h"

extern char** environ;

namespace {

// The signals that end the lab, as a terminal, a shell or an init sends
// them; SIGPIPE comes of the lab's own writes.
constexpr int kStopSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE,
                                SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

sigset_t OriginalMask;
sigset_t StopSet;  // the stop signals the lab obeys
sigset_t WaitSet;  // and SIGCHLD
int Stop = 0;

// Seconds a child may take to end after SIGTERM before it gets SIGKILL.
constexpr int kGraceSeconds = 5;

// What the child tells the lab through the pipe when a step fails. The
// steps from kProcessors to kAccount are the kernel refusing the set-up.
enum Step {
  kStreams,
  kProcessors,
  kNice,
  kPolicy,
  kGroups,
  kAccount,
  kLimits,
  kIds,
  kParent,
  kExec
};
struct Failure {
  int step;
  int error;
};

const char* StepText(int step) {
  switch (step) {
    case kStreams:
      return "could not set up its standard streams";
    case kProcessors:
      return "could not take the processors";
    case kNice:
      return "could not take the nice value";
    case kPolicy:
      return "could not take the policy";
    case kGroups:
      return "could not take the account's groups";
    case kAccount:
      return "could not become the account";
    case kLimits:
      return "could not take its resource limits";
    case kIds:
      return "held other ids than the account's after it became the account";
    case kParent:
      return "lost the lab before it could start";
    default:
      return "could not be executed";
  }
}

void NoteChild(int) {}

[[noreturn]] void Fail(int pipe, int step, int error) {
  const Failure failure = {step, error};
  ssize_t ignored = write(pipe, &failure, sizeof failure);
  (void)ignored;
  _exit(127);
}

[[noreturn]] void Fail(int pipe, int step) { Fail(pipe, step, errno); }

// What the child needs, made before fork: after it only calls that are
// safe there, on this data.
struct Prepared {
  cpu_set_t cpus;
  std::vector<std::string> words;
  std::vector<char*> argv;
  std::vector<gid_t> groups;  // the account's, sorted and once each
  std::vector<gid_t> seen;    // room for getgroups
  pid_t lab = 0;
};

// The child holds exactly the account's ids: real, effective and saved,
// and its groups, so that no way back to the lab's remains.
bool HoldsOnly(const Account& account, Prepared& prepared) {
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  if (getresuid(&ruid, &euid, &suid) != 0 ||
      getresgid(&rgid, &egid, &sgid) != 0) {
    return false;
  }
  if (ruid != account.uid || euid != account.uid || suid != account.uid ||
      rgid != account.gid || egid != account.gid || sgid != account.gid) {
    return false;
  }
  const int count =
      getgroups(static_cast<int>(prepared.seen.size()), prepared.seen.data());
  if (count < 0 || static_cast<std::size_t>(count) != prepared.groups.size()) {
    return false;
  }
  for (int at = 0; at < count; ++at) {
    if (!std::binary_search(prepared.groups.begin(), prepared.groups.end(),
                            prepared.seen[at])) {
      return false;
    }
  }
  return true;
}

// A set-up whose child takes a real-time policy, and RLIMIT_RTTIME with it.
bool TakesRealtimeLimit(const Setup& setup) {
  const LinuxPolicy* kind = PolicyOfValue(setup.policy);
  return setup.setPolicy && kind != nullptr &&
         kind->kind == PolicyKind::kRealtime;
}

[[noreturn]] void BecomeChild(const ChildCommand& command, Prepared& prepared,
                              int pipe) {
  const Setup& setup = *command.setup;
  // Its own group, which the lab ends with everything the run started.
  setpgid(0, 0);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0 || dup2(in, STDIN_FILENO) < 0 ||
      dup2(command.out, STDOUT_FILENO) < 0 ||
      dup2(command.err, STDERR_FILENO) < 0) {
    Fail(pipe, kStreams);
  }
  if (sched_setaffinity(0, sizeof prepared.cpus, &prepared.cpus) != 0) {
    Fail(pipe, kProcessors);
  }
  if (setpriority(PRIO_PROCESS, 0, setup.nice) != 0) Fail(pipe, kNice);
  const LinuxPolicy* kind = PolicyOfValue(setup.policy);
  const bool realtime = kind != nullptr && kind->kind == PolicyKind::kRealtime;
  if (setup.setPolicy) {
    sched_param param = {};
    param.sched_priority = realtime ? kRealtimePriorityLeast : 0;
    // Without SCHED_RESET_ON_FORK: under it each worker would begin on
    // SCHED_OTHER, and the run would measure something else.
    if (sched_setscheduler(0, setup.policy, &param) != 0) Fail(pipe, kPolicy);
  }
  // A run that writes without end stops at the bound, and one spinning at
  // a real-time priority without end lets the processor go.
  const rlimit size = {static_cast<rlim_t>(kLongestOutput),
                       static_cast<rlim_t>(kLongestOutput)};
  if (setrlimit(RLIMIT_FSIZE, &size) != 0) Fail(pipe, kLimits);
  if (TakesRealtimeLimit(setup)) {
    // Below the hard limit, so that the kernel's SIGXCPU comes first and
    // tells the limit by its name.
    const rlimit cpu = {static_cast<rlim_t>(kRealtimeSeconds) * 1000000,
                        static_cast<rlim_t>(kRealtimeHardSeconds) * 1000000};
    if (setrlimit(RLIMIT_RTTIME, &cpu) != 0) Fail(pipe, kLimits);
  }
  // As setpriv --reuid --regid --init-groups would: the groups while still
  // privileged, the user last.
  const Account& account = setup.account;
  if (account.drop) {
    if (setresgid(account.gid, account.gid, account.gid) != 0) {
      Fail(pipe, kGroups);
    }
    if (setgroups(account.groups.size(), account.groups.data()) != 0) {
      Fail(pipe, kGroups);
    }
    if (setresuid(account.uid, account.uid, account.uid) != 0) {
      Fail(pipe, kAccount);
    }
    if (!HoldsOnly(account, prepared)) Fail(pipe, kIds, EPERM);
  }
  // Set after the ids changed, which clear it. Should the lab be killed,
  // the run goes too; should it be gone already, the run does not begin.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) Fail(pipe, kParent);
  if (getppid() != prepared.lab) Fail(pipe, kParent, ESRCH);
  // It gets its three streams and nothing else of the lab's.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) Fail(pipe, kStreams);
  signal(SIGCHLD, SIG_DFL);
  sigprocmask(SIG_SETMASK, &OriginalMask, nullptr);
  char* const* argv = prepared.argv.data();
  if (command.execFd >= 0) {
    // A script's interpreter reads it through /dev/fd, so its descriptor
    // must stay open across exec; a program's need not.
    const int fd = command.execScript ? dup(command.execFd) : command.execFd;
    if (fd >= 0) fexecve(fd, argv, environ);
  } else {
    execve(command.path.c_str(), argv, environ);
  }
  Fail(pipe, kExec);
}

// Ends the group the child leads. Only while the child is not reaped: its
// id, and so its group's, cannot name another process then.
void EndGroup(pid_t child, int signal) {
  if (kill(-child, signal) != 0) kill(child, signal);
}

// The lab's own children now, from the kernel's list of its main thread's
// (where what a run leaves comes); false where it cannot be read.
bool OwnChildren(std::vector<pid_t>& children) {
  children.clear();
  const std::string list =
      "/proc/self/task/" + std::to_string(getpid()) + "/children";
  const FileText read = ReadRegularFile(AT_FDCWD, list, 4095);
  if (read.outcome != FileRead::kRead && read.outcome != FileRead::kTooLong) {
    return false;
  }
  for (const char* at = read.text.c_str(); *at != '\0';) {
    char* end = nullptr;
    const long found = std::strtol(at, &end, 10);
    if (end == at) break;
    at = end;
    if (found > 0) children.push_back(static_cast<pid_t>(found));
  }
  return true;
}

// What a run leaves behind outside its group (a daemon's setsid) comes to
// the lab, its subreaper, as the run's processes end. Each such child is
// killed and reaped, and what it leaves in turn, until none is left or the
// grace is over; being the lab's own unreaped children, their ids name no
// other process. Children in the lab's own group are none of a run's.
void EndAdopted() {
  const double until = MonotonicSeconds() + kGraceSeconds;
  std::vector<pid_t> children;
  while (MonotonicSeconds() < until) {
    if (!OwnChildren(children)) return;
    bool left = false;
    for (const pid_t pid : children) {
      if (getpgid(pid) == getpgrp()) continue;
      kill(pid, SIGKILL);
      // Only those it kills: any other child of the lab is another's to
      // wait for. Once one is reaped, what it left is the lab's: look again.
      waitpid(pid, nullptr, WNOHANG);
      left = true;
    }
    if (!left) return;
    const timespec pause = {0, 10000000};
    nanosleep(&pause, nullptr);
  }
}

// Whether any of the child's group but the child runs on, once the child
// has ended: what is left of its group has come to the lab, its subreaper,
// and what of it ended is reaped here.
bool GroupLingers(pid_t child) {
  std::vector<pid_t> children;
  if (!OwnChildren(children)) return false;
  bool lingers = false;
  for (const pid_t pid : children) {
    if (pid == child || getpgid(pid) != child) continue;
    lingers = waitpid(pid, nullptr, WNOHANG) == 0 || lingers;
  }
  return lingers;
}

void ReadUsage(const rusage& usage, ChildResult& result) {
  result.userSeconds = static_cast<double>(usage.ru_utime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  result.systemSeconds = static_cast<double>(usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
  result.voluntarySwitches = usage.ru_nvcsw;
  result.involuntarySwitches = usage.ru_nivcsw;
}

}  // namespace

void BlockStopSignals() {
  sigemptyset(&StopSet);
  for (const int stop : kStopSignals) {
    // Ignored by whoever started the lab (nohup, a script's background
    // job): so it stays, for the lab and its children.
    struct sigaction now = {};
    if (sigaction(stop, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) {
      continue;
    }
    sigaddset(&StopSet, stop);
  }
  // Whatever a run leaves behind comes to the lab to be ended.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  WaitSet = StopSet;
  sigaddset(&WaitSet, SIGCHLD);
  // A handler, so that SIGCHLD is kept pending for sigtimedwait.
  struct sigaction action = {};
  action.sa_handler = NoteChild;
  sigaction(SIGCHLD, &action, nullptr);
  sigprocmask(SIG_BLOCK, &WaitSet, &OriginalMask);
}

int StopSignal() {
  // Any stop signal that came while no child ran.
  const timespec now = {0, 0};
  for (int got; (got = sigtimedwait(&StopSet, nullptr, &now)) > 0;) {
    if (Stop == 0) Stop = got;
  }
  return Stop;
}

std::string SignalName(int signal) {
  const char* name = sigabbrev_np(signal);
  return name != nullptr ? std::string("SIG") + name
                         : "signal " + std::to_string(signal);
}

namespace {

// The words, processors and groups the child takes, made before fork.
void Prepare(const ChildCommand& command, Prepared& prepared) {
  CPU_ZERO(&prepared.cpus);
  for (const int cpu : command.setup->cpus) CPU_SET(cpu, &prepared.cpus);
  prepared.words = {command.path};
  prepared.words.insert(prepared.words.end(), command.args.begin(),
                        command.args.end());
  for (std::string& word : prepared.words) prepared.argv.push_back(&word[0]);
  prepared.argv.push_back(nullptr);
  prepared.groups = command.setup->account.groups;
  std::sort(prepared.groups.begin(), prepared.groups.end());
  prepared.groups.erase(
      std::unique(prepared.groups.begin(), prepared.groups.end()),
      prepared.groups.end());
  prepared.seen.assign(prepared.groups.size() + 1, 0);
  prepared.lab = getpid();
}

// Forks the child and waits until it has executed the program or told
// through the pipe what it could not do; the child's pid, or -1 where there
// is none (result says why). began is the lab's clock at the fork.
pid_t StartChild(const ChildCommand& command, Prepared& prepared,
                 ChildResult& result, double& began) {
  int pipes[2];
  if (pipe2(pipes, O_CLOEXEC) != 0) {
    result.setupFailure = std::string("no pipe: ") + strerror(errno);
    return -1;
  }
  began = MonotonicSeconds();
  const pid_t child = fork();
  if (child == 0) {
    close(pipes[0]);
    BecomeChild(command, prepared, pipes[1]);
  }
  close(pipes[1]);
  if (child < 0) {
    result.setupFailure = std::string("could not fork: ") + strerror(errno);
    close(pipes[0]);
    return -1;
  }
  // As the child does, so that the group is there before either goes on.
  setpgid(child, child);
  // Nothing comes through the pipe once exec succeeded.
  Failure failure = {};
  ssize_t got;
  do {
    got = read(pipes[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(pipes[0]);
  result.started = got == 0;
  if (got == static_cast<ssize_t>(sizeof failure)) {
    result.setupFailure =
        std::string(StepText(failure.step)) + ": " + strerror(failure.error);
    result.setupRefused =
        failure.step >= kProcessors && failure.step <= kAccount;
  } else if (got != 0) {
    result.setupFailure = "the child ended before it could say why";
  }
  return child;
}

// Its output or standard error reached the bound of one file.
bool WroteTooMuch(const ChildCommand& command) {
  struct stat st;
  bool tooLong = false;
  for (const int fd : {command.out, command.err}) {
    if (fstat(fd, &st) == 0 && st.st_size >= kLongestOutput) tooLong = true;
  }
  return tooLong;
}

// Waits for the child to end, ending its group (SIGTERM, then SIGKILL
// after the grace) on a stop signal, the timeout or an output too long,
// and, once it has ended so, for the rest of its group to end within the
// grace; the child is left unreaped, so that its group can still be named.
void AwaitEnd(const ChildCommand& command, pid_t child, double began,
              ChildResult& result, const std::function<void()>& tick) {
  double killAt = 0;
  bool ending = false, killed = false;
  for (;;) {
    siginfo_t info = {};
    const int waited = waitid(P_PID, static_cast<id_t>(child), &info,
                              WEXITED | WNOHANG | WNOWAIT);
    if ((waited == 0 && info.si_pid == child) ||
        (waited < 0 && errno != EINTR)) {
      // Ended by the lab: the rest of its group has the rest of the grace.
      if (waited < 0 || !ending || killed || !GroupLingers(child)) return;
    }
    const timespec quarter = {0, 250000000};
    const int signal = sigtimedwait(&WaitSet, nullptr, &quarter);
    const double now = MonotonicSeconds();
    if (!ending && signal > 0 && signal != SIGCHLD) {
      if (Stop == 0) Stop = signal;
      result.interrupted = true;
    } else if (!ending && command.timeout > 0 &&
               now - began >= command.timeout) {
      result.timedOutAfter = command.timeout;
    } else if (!ending && WroteTooMuch(command)) {
      result.tooLong = true;
    }
    if (!ending &&
        (result.interrupted || result.timedOutAfter > 0 || result.tooLong)) {
      ending = true;
      EndGroup(child, SIGTERM);
      killAt = now + kGraceSeconds;
    }
    if (ending && !killed && now >= killAt) {
      EndGroup(child, SIGKILL);
      killed = true;
    }
    if (tick) tick();
  }
}

// Ends what is left of its group and reaps it: its status, its rusage and
// the wall time since began; whatever it left outside its group ends too.
void Reap(const ChildCommand& command, pid_t child, double began,
          ChildResult& result) {
  EndGroup(child, SIGKILL);
  int status = 0;
  rusage usage = {};
  pid_t reaped;
  do {
    reaped = wait4(child, &status, 0, &usage);
  } while (reaped < 0 && errno == EINTR);
  result.wallSeconds = MonotonicSeconds() - began;
  ReadUsage(usage, result);
  EndAdopted();
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  // The bound may have ended the run by SIGXFSZ, or its writes failed.
  if (WroteTooMuch(command)) result.tooLong = true;
}

}  // namespace

ChildResult RunChild(const ChildCommand& command,
                     const std::function<void()>& tick) {
  ChildResult result;
  result.realtimeLimit = TakesRealtimeLimit(*command.setup);
  Prepared prepared;
  Prepare(command, prepared);
  double began = 0;
  const pid_t child = StartChild(command, prepared, result, began);
  if (child < 0) return result;
  if (result.started && command.started) command.started(child);
  AwaitEnd(command, child, began, result, tick);
  Reap(command, child, began, result);
  // A stop that came just as the child ended; a run that finished counts
  // all the same (the caller decides by its status).
  if (!result.interrupted && result.started && StopSignal() != 0) {
    result.interrupted = true;
  }
  return result;
}

std::string StatusText(const ChildResult& result) {
  if (!result.setupFailure.empty()) return result.setupFailure;
  if (result.timedOutAfter > 0) {
    return "timed out after " + std::to_string(result.timedOutAfter) + " s";
  }
  if (result.tooLong) {
    return "wrote " + std::to_string(kLongestOutput >> 20) +
           " MiB into one file and was stopped";
  }
  if (result.exited) return "exit status " + std::to_string(result.exitCode);
  const std::string killed = "killed by signal " +
                             std::to_string(result.signal) + " (" +
                             SignalName(result.signal) + ")";
  if (!result.realtimeLimit) return killed;
  const std::string rule =
      ": under rr or fifo a run may use " +
      std::to_string(result.signal == SIGXCPU ? kRealtimeSeconds
                                              : kRealtimeHardSeconds) +
      " s of processor time without blocking";
  if (result.signal == SIGXCPU) {
    return "stopped at its RLIMIT_RTTIME (SIGXCPU)" + rule;
  }
  // The hard limit's SIGKILL, where it could have been reached: no thread
  // ran longer without blocking than the process ran in all.
  if (result.signal == SIGKILL &&
      result.userSeconds + result.systemSeconds >= kRealtimeHardSeconds) {
    return killed + ", as at its RLIMIT_RTTIME hard limit" + rule;
  }
  return killed;
}
