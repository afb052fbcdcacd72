// SPDX-License-Identifier: MIT
#include "run/beside.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/pidfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "io/bounded_read.h"
#include "io/clock.h"
#include "platform/linux_scheduling.h"
#include "text/fields.h"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace {

constexpr char kAutogroupSetting[] = "/proc/sys/kernel/sched_autogroup_enabled";

// Run time each busy program has before the run begins, so that it is
// running when the run does, and the longest the lab waits for it.
constexpr double kHeadStartSeconds = 0.02;
constexpr double kLongestHeadStart = 2.0;

// How long a group that still holds an ending process is tried again.
constexpr double kRemoveSeconds = 5.0;

std::string Text(const std::string& path, std::size_t most = 4096) {
  const FileText read = ReadRegularFile(AT_FDCWD, path, most);
  if (read.outcome != FileRead::kRead && read.outcome != FileRead::kTooLong) {
    return "";
  }
  return read.text;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

bool HasWord(const std::string& list, char separator, const std::string& word) {
  for (const std::string& item : SplitFields(Trimmed(list), separator)) {
    if (item == word) return true;
  }
  return false;
}

// Writes text into an existing file of /proc or /sys; false with errno set.
bool WriteSetting(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t wrote = write(fd, text.data(), text.size());
  const int cause = errno;
  close(fd);
  errno = cause;
  return wrote == static_cast<ssize_t>(text.size());
}

struct Mounts {
  std::string v2;     // the cgroup2 mount, or ""
  std::string v1Cpu;  // the v1 hierarchy with the cpu controller, or ""
};

Mounts FindMounts() {
  Mounts mounts;
  for (const std::string& line :
       SplitFields(Text("/proc/self/mounts", 1u << 20), '\n')) {
    const std::vector<std::string> fields = SplitFields(line, ' ');
    if (fields.size() < 4) continue;
    if (fields[2] == "cgroup2" && mounts.v2.empty()) mounts.v2 = fields[1];
    if (fields[2] == "cgroup" && mounts.v1Cpu.empty() &&
        HasWord(fields[3], ',', "cpu")) {
      mounts.v1Cpu = fields[1];
    }
  }
  return mounts;
}

// The lab's own group in v2 ("0::PATH") and in v1's cpu hierarchy.
void OwnGroups(std::string& v2, std::string& v1Cpu) {
  for (const std::string& line :
       SplitFields(Text("/proc/self/cgroup", 1u << 16), '\n')) {
    const std::size_t first = line.find(':');
    const std::size_t second =
        first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (line.compare(0, first, "0") == 0 && controllers.empty()) v2 = path;
    if (HasWord(controllers, ',', "cpu")) v1Cpu = path;
  }
}

std::string Joined(const std::string& mount, const std::string& path) {
  return path == "/" || path.empty() ? mount : mount + path;
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

void Pause(double seconds) {
  timespec pause = {
      static_cast<time_t>(seconds),
      static_cast<long>((seconds - static_cast<long>(seconds)) * 1e9)};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Removes a group, again while the kernel still counts an ending process
// in it; false where it stays.
bool RemoveGroup(const char* path) {
  const double until = MonotonicSeconds() + kRemoveSeconds;
  for (;;) {
    if (rmdir(path) == 0 || errno == ENOENT) return true;
    if (errno != EBUSY || MonotonicSeconds() >= until) return false;
    Pause(0.01);
  }
}

// Closes every descriptor from 3 up but keep (and keep2).
void CloseAllBut(int keep, int keep2) {
  const int low = std::min(keep, keep2), high = std::max(keep, keep2);
  if (low > 3) close_range(3, static_cast<unsigned>(low) - 1, 0);
  if (high > low + 1) {
    close_range(static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1,
                0);
  }
  close_range(static_cast<unsigned>(high) + 1, ~0U, 0);
}

// What a busy program tells the lab when it cannot take its place.
struct BusyFailure {
  int step;
  int error;
};
const char* BusyStepText(int step) {
  switch (step) {
    case 0:
      return "could not take a session or process group of its own";
    case 1:
      return "could not take the processors";
    case 2:
      return "could not take its nice value";
    default:
      return "lost the lab before it could start";
  }
}

[[noreturn]] void BusyFails(int pipe, int step) {
  const BusyFailure failure = {step, errno};
  ssize_t ignored = write(pipe, &failure, sizeof failure);
  (void)ignored;
  _exit(127);
}

// The forked busy program: its place taken, it waits for go to close (the
// lab has put it into its group by then) and spins until it is killed.
[[noreturn]] void BecomeBusy(const BesideEntry& entry, const cpu_set_t& cpus,
                             pid_t lab, int fail, int go) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) BusyFails(fail, 3);
  if (getppid() != lab) {
    errno = ESRCH;
    BusyFails(fail, 3);
  }
  CloseAllBut(fail, go);
  prctl(PR_SET_NAME, "priority-busy");
  signal(SIGCHLD, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if ((entry.session ? setsid() : setpgid(0, 0)) < 0) BusyFails(fail, 0);
  if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) BusyFails(fail, 1);
  if (setpriority(PRIO_PROCESS, 0, entry.nice) != 0) BusyFails(fail, 2);
  close(fail);
  char byte;
  while (read(go, &byte, 1) != 0 && errno == EINTR) {
  }
  close(go);
  for (volatile unsigned long turn = 0;; turn = turn + 1) {
  }
}

// The run time /proc gives a process, in seconds; -1 where not read.
double RunSeconds(pid_t pid) {
  const std::string text =
      Text("/proc/" + std::to_string(pid) + "/schedstat", 256);
  if (text.empty()) return -1;
  return std::strtod(text.c_str(), nullptr) / 1e9;
}

// Starts one busy program; its pid, or -1 with why in error.
pid_t StartOne(const BesideEntry& entry, const cpu_set_t& cpus,
               const std::string& group, OwnedFd& pidfd, std::string& error) {
  int fail[2], go[2];
  if (pipe2(fail, O_CLOEXEC) != 0) {
    error = std::string("no pipe: ") + strerror(errno);
    return -1;
  }
  if (pipe2(go, O_CLOEXEC) != 0) {
    error = std::string("no pipe: ") + strerror(errno);
    close(fail[0]);
    close(fail[1]);
    return -1;
  }
  const pid_t lab = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fail[0]);
    close(go[1]);
    BecomeBusy(entry, cpus, lab, fail[1], go[0]);
  }
  close(fail[1]);
  close(go[0]);
  if (pid < 0) {
    error = std::string("could not fork: ") + strerror(errno);
    close(fail[0]);
    close(go[1]);
    return -1;
  }
  pidfd = OwnedFd(pidfd_open(pid, 0));
  BusyFailure failure = {};
  ssize_t got;
  do {
    got = read(fail[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(fail[0]);
  if (got == 0 && !pidfd) {
    error = std::string("no pidfd for a busy program: ") + strerror(errno);
  } else if (got == static_cast<ssize_t>(sizeof failure)) {
    error = std::string("a busy program ") + BusyStepText(failure.step) + ": " +
            strerror(failure.error);
  } else if (got != 0) {
    error = "a busy program ended before it could say why";
  } else if (!group.empty() &&
             !WriteSetting(group + "/cgroup.procs", std::to_string(pid))) {
    error = "a busy program could not be put into " + group + ": " +
            strerror(errno);
  }
  close(go[1]);
  if (!error.empty()) {
    // Not reaped before it is killed: its id names no other process.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pidfd.Close();
    return -1;
  }
  return pid;
}

}  // namespace

std::string GroupPrefix() {
  return "priority-lab-" + std::to_string(getpid()) + "-";
}

long SharesOfWeight(int weight) {
  return static_cast<long>(weight) * 1024 / 100;
}

GroupPlace FindGroupPlace() {
  GroupPlace place;
  const Mounts mounts = FindMounts();
  std::string v2, v1Cpu;
  OwnGroups(v2, v1Cpu);
  std::string why;
  if (!mounts.v2.empty() && !v2.empty()) {
    const std::string folder = Joined(mounts.v2, v2 == "/" ? v2 : Parent(v2));
    if (!HasWord(Text(folder + "/cgroup.subtree_control"), ' ', "cpu")) {
      why = "cgroup v2 (" + mounts.v2 + ") has no cpu controller in " + folder +
            "/cgroup.subtree_control";
    } else if (access(folder.c_str(), W_OK) != 0) {
      why = "cgroup v2: " + folder + " is not writable by the lab";
    } else {
      place.version = 2;
      place.folder = folder;
      return place;
    }
  }
  if (!mounts.v1Cpu.empty() && !v1Cpu.empty()) {
    const std::string folder = Joined(mounts.v1Cpu, v1Cpu);
    if (access((folder + "/cpu.shares").c_str(), R_OK) != 0) {
      why += (why.empty() ? "" : "; ") + std::string("cgroup v1: ") + folder +
             " has no cpu.shares";
    } else if (access(folder.c_str(), W_OK) != 0) {
      why += (why.empty() ? "" : "; ") + std::string("cgroup v1: ") + folder +
             " is not writable by the lab";
    } else {
      place.version = 1;
      place.folder = folder;
      return place;
    }
  }
  place.why =
      why.empty() ? "no cgroup tree with the cpu controller is mounted" : why;
  return place;
}

std::string WhyNotBeside(const Setup& setup, const GroupPlace& place) {
  const BesideEntry& beside = setup.beside;
  if (beside.count == 0) return "";
  if (beside.weight != 0 && place.version == 0) {
    return "no control group can be made here: " + place.why;
  }
  const ProcessScheduling facts = ReadProcessScheduling();
  if (beside.nice < facts.bestNice) {
    return "busy programs at nice " + std::to_string(beside.nice) +
           " need CAP_SYS_NICE or a higher RLIMIT_NICE";
  }
  return "";
}

ProcessGroups GroupsOf(pid_t pid) {
  ProcessGroups groups;
  const std::string base = "/proc/" + std::to_string(pid);
  groups.autogroup = Trimmed(Text(base + "/autogroup"));
  std::string v2;
  for (const std::string& line : SplitFields(Text(base + "/cgroup"), '\n')) {
    const std::size_t first = line.find(':');
    const std::size_t second =
        first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    if (HasWord(controllers, ',', "cpu")) groups.cgroup = line;
    if (controllers.empty() && line.compare(0, first, "0") == 0) v2 = line;
  }
  const bool v1 = !groups.cgroup.empty();
  if (!v1) groups.cgroup = v2;
  const std::size_t colon = groups.cgroup.find(':');
  const std::size_t second =
      colon == std::string::npos ? colon : groups.cgroup.find(':', colon + 1);
  if (second == std::string::npos) return groups;
  const std::string path = groups.cgroup.substr(second + 1);
  const Mounts mounts = FindMounts();
  const std::string& mount = v1 ? mounts.v1Cpu : mounts.v2;
  if (path == "/" || path.empty() || mount.empty()) return groups;
  const char* file = v1 ? "cpu.shares" : "cpu.weight";
  const std::string value = Trimmed(Text(mount + path + "/" + file, 64));
  if (!value.empty()) groups.weight = std::string(file) + " " + value;
  return groups;
}

bool StartBeside(const Setup& setup, const GroupPlace& place, Beside& beside,
                 std::string& error) {
  const BesideEntry& entry = setup.beside;
  if (entry.count == 0) return true;
  if (entry.weight != 0) {
    if (place.version == 0) {
      error = "no control group can be made here: " + place.why;
      return false;
    }
    const std::string group =
        place.folder + "/" + GroupPrefix() + std::to_string(entry.weight);
    if (mkdir(group.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "could not make " + group + ": " + strerror(errno);
      return false;
    }
    beside.group = group;
    const bool v2 = place.version == 2;
    const std::string value = v2 ? std::to_string(entry.weight)
                                 : std::to_string(SharesOfWeight(entry.weight));
    const std::string file = v2 ? "cpu.weight" : "cpu.shares";
    if (!WriteSetting(group + "/" + file, value)) {
      error = "could not set " + group + "/" + file + ": " + strerror(errno);
      EndBeside(beside);
      return false;
    }
    beside.weightText = file + " " + value;
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  for (const int cpu : setup.cpus) CPU_SET(cpu, &cpus);
  for (int at = 0; at < entry.count; ++at) {
    OwnedFd pidfd;
    const pid_t pid = StartOne(entry, cpus, beside.group, pidfd, error);
    if (pid < 0) {
      EndBeside(beside);
      return false;
    }
    beside.pids.push_back(pid);
    beside.pidfds.push_back(std::move(pidfd));
  }
  for (const pid_t pid : beside.pids) beside.groups.push_back(GroupsOf(pid));
  // Each running before the run begins, as a build already going is.
  const double began = MonotonicSeconds();
  for (;;) {
    bool all = true;
    for (const pid_t pid : beside.pids) {
      all = all && RunSeconds(pid) >= kHeadStartSeconds;
    }
    if (all || MonotonicSeconds() - began >= kLongestHeadStart) break;
    Pause(0.005);
  }
  beside.headStart = MonotonicSeconds() - began;
  return true;
}

void EndBeside(Beside& beside) {
  for (OwnedFd& pidfd : beside.pidfds) {
    if (pidfd) pidfd_send_signal(pidfd.get(), SIGKILL, nullptr, 0);
  }
  for (OwnedFd& pidfd : beside.pidfds) {
    if (!pidfd) continue;
    siginfo_t info = {};
    // ECHILD where the lab's sweep of what a run left reaped it already.
    while (waitid(static_cast<idtype_t>(P_PIDFD),
                  static_cast<id_t>(pidfd.get()), &info, WEXITED) != 0 &&
           errno == EINTR) {
    }
    pidfd.Close();
  }
  if (!beside.group.empty()) RemoveGroup(beside.group.c_str());
  beside.group.clear();
}

bool StartGuardian(int found, const GroupPlace& place,
                   const std::string& groupPrefix, Guardian& guardian,
                   std::string& error) {
  // Everything it needs made before fork: after it, in a lab that may have
  // threads, the guardian only makes system calls.
  const std::string folder = place.folder;
  const std::string value = found == 1 ? "1\n" : "0\n";
  int pipes[2];
  if (pipe2(pipes, O_CLOEXEC) != 0) {
    error = std::string("no pipe for the guardian: ") + strerror(errno);
    return false;
  }
  const int folderFd =
      folder.empty() ? -1
                     : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    close(pipes[1]);
    CloseAllBut(pipes[0], folderFd < 0 ? pipes[0] : folderFd);
    prctl(PR_SET_NAME, "lab-guardian");
    char byte;
    while (read(pipes[0], &byte, 1) != 0) {
    }
    if (found == 0 || found == 1) {
      const int fd = open(kAutogroupSetting, O_WRONLY | O_CLOEXEC);
      if (fd >= 0) {
        ssize_t ignored = write(fd, value.data(), value.size());
        (void)ignored;
        close(fd);
      }
    }
    if (folderFd >= 0) {
      // The lab's groups, found by their prefix: getdents64 with a buffer
      // of the stack, no allocation after fork.
      alignas(8) char buffer[8192];
      const double until = MonotonicSeconds() + kRemoveSeconds;
      for (bool left = true; left && MonotonicSeconds() < until;) {
        left = false;
        lseek(folderFd, 0, SEEK_SET);
        long got;
        while ((got = syscall(SYS_getdents64, folderFd, buffer,
                              sizeof buffer)) > 0) {
          for (long at = 0; at < got;) {
            struct Entry {
              unsigned long long ino;
              long long off;
              unsigned short reclen;
              unsigned char type;
              char name[1];
            };
            const Entry* entry = reinterpret_cast<const Entry*>(buffer + at);
            if (strncmp(entry->name, groupPrefix.c_str(), groupPrefix.size()) ==
                    0 &&
                unlinkat(folderFd, entry->name, AT_REMOVEDIR) != 0 &&
                errno == EBUSY) {
              left = true;
            }
            at += entry->reclen;
          }
        }
        if (left) Pause(0.01);
      }
    }
    _exit(0);
  }
  close(pipes[0]);
  if (folderFd >= 0) close(folderFd);
  if (pid < 0) {
    close(pipes[1]);
    error = std::string("could not fork the guardian: ") + strerror(errno);
    return false;
  }
  guardian.pid = pid;
  guardian.pipe = OwnedFd(pipes[1]);
  guardian.found = found;
  return true;
}

bool EndGuardian(Guardian& guardian) {
  if (guardian.pid < 0) return true;
  guardian.pipe.Close();
  while (waitpid(guardian.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  guardian.pid = -1;
  return guardian.found < 0 || AutogroupNow() == guardian.found;
}

bool SetAutogroup(int enabled, std::string& error) {
  if (WriteSetting(kAutogroupSetting, enabled ? "1\n" : "0\n")) return true;
  error = std::string("could not set kernel.sched_autogroup_enabled: ") +
          strerror(errno);
  return false;
}
