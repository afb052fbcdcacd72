// SPDX-License-Identifier: MIT
// The smallest program that shows what the idle level does to the other six
// against another busy program: the six fair levels as the platform layer
// maps them, optionally a seventh thread (SCHED_IDLE as such, the layer's
// IDLE level, or a nice value), each doing the program's slice of work and
// appending to its run log until it is full, and beside them a plain busy
// loop (sh -c 'while :; do :; done') started before the threads or after
// them. It prints each thread's and the loop's run time from schedstat, their
// shares of that time, and the hierarchical model's shares beside them.
//
// usage: idle-beside [--seventh none|idle|level|nice=K] [--loop
// none|first|second]
//                    [--lead SECONDS] [--delay SECONDS] [--loop-session]
//                    [--no-lock]
// (--no-lock: the threads count their entries without the run log's lock)
// Run it under taskset on one processor; bench/idle-beside.sh does.
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "experiment/experiment.h"
#include "io/messages.h"
#include "model/hierarchy.h"
#include "model/linux_policies.h"
#include "platform/linux_scheduling.h"
#include "text/whole_number.h"

namespace {

enum class Seventh { kNone, kIdle, kLevel, kNice };

struct Worker {
  std::string name;
  int level = 0;  // a thread priority level, where the layer sets it
  Seventh how = Seventh::kLevel;
  int nice = 0;  // for kNice
  // Read back by the thread itself.
  bool set = false;
  ThreadScheduling scheduling{};
  std::atomic<long> tid{0};
  // Its run time and turns when the loop came, where it came after.
  double before = 0;
  long turnsBefore = 0;
  double runSeconds = 0;
  long turns = 0;
};

std::vector<Worker> Workers;  // made before any thread, never resized

// Without the run log's lock: the entries counted, no more.
bool NoLock = false;
std::atomic<int> EntriesTaken{0};

// The loop, once there, and what it and each thread had run when the log
// was full: the first thread to see it full reads them all, so that the
// shares while all of them ran stand apart from the run's end, when each
// thread still has to be given a turn to see it.
std::atomic<pid_t> LoopPid{-1};
std::atomic<bool> SeenFull{false};
double LoopAtFull = -1;
std::vector<double> RunAtFull;
std::chrono::steady_clock::time_point FullAt;

struct Schedstat {
  bool read = false;
  double runSeconds = 0;
  long turns = 0;
};

Schedstat ReadSchedstat(const std::string& path) {
  Schedstat stat;
  std::ifstream in(path);
  long long runNs = 0, waitNs = 0;
  if (in >> runNs >> waitNs >> stat.turns) {
    stat.read = true;
    stat.runSeconds = runNs / 1e9;
  }
  return stat;
}

bool ApplySetting(const Worker& worker) {
  switch (worker.how) {
    case Seventh::kLevel:
      return SetThreadPriority(GetCurrentThread(), worker.level) != FALSE;
    case Seventh::kIdle: {
      const sched_param none{};
      return sched_setscheduler(0, SCHED_IDLE, &none) == 0;
    }
    case Seventh::kNice:
      return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)),
                         worker.nice) == 0;
    case Seventh::kNone:
      break;
  }
  return false;
}

DWORD WINAPI Work(LPVOID parameter) {
  const int index = static_cast<int>(reinterpret_cast<intptr_t>(parameter));
  Worker& worker = Workers[index];
  worker.tid = static_cast<long>(syscall(SYS_gettid));
  worker.set = ApplySetting(worker);
  ReadThreadScheduling(&worker.scheduling);
  bool full = false;
  while (!full) {
    DoWorkSlice();
    full = NoLock ? EntriesTaken.fetch_add(1) + 1 >= LOG_LIMIT
                  : AppendEntry(index);
  }
  if (!SeenFull.exchange(true)) {
    FullAt = std::chrono::steady_clock::now();
    const pid_t loop = LoopPid;
    if (loop > 0) {
      LoopAtFull = ReadSchedstat("/proc/" + std::to_string(loop) + "/schedstat")
                       .runSeconds;
    }
    for (std::size_t at = 0; at < Workers.size(); ++at) {
      const long tid = Workers[at].tid;
      RunAtFull[at] = tid > 0
                          ? ReadSchedstat("/proc/self/task/" +
                                          std::to_string(tid) + "/schedstat")
                                .runSeconds
                          : 0;
    }
  }
  // A thread's accounting goes with it: read before it ends.
  const Schedstat own = ReadSchedstat("/proc/thread-self/schedstat");
  worker.runSeconds = own.runSeconds;
  worker.turns = own.turns;
  return 0;
}

// The loop, a process of its own beside the program's, in the program's
// session or a new one; it dies with the program.
pid_t StartLoop(bool ownSession) {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (ownSession) setsid();
    execl("/bin/sh", "sh", "-c", "while :; do :; done",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) Complain("cannot start the loop", errno);
  return pid;
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// "/autogroup-12 nice 0" as the kernel writes it; empty name where none.
void ReadAutogroup(pid_t pid, std::string& name, int& nice) {
  std::istringstream line(
      FirstLine("/proc/" + std::to_string(pid) + "/autogroup"));
  std::string word;
  name.clear();
  nice = 0;
  if (line >> name >> word >> nice && word == "nice") return;
  name.clear();
}

// The cgroup v2 path ("0::/path"), or the whole first line elsewhere.
std::string ControlGroupOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cgroup");
  std::string line, first;
  while (std::getline(in, line)) {
    if (first.empty()) first = line;
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  }
  return first;
}

PlacedThread PlacedOf(const ThreadScheduling& scheduling) {
  if (scheduling.realtime) return RealtimeThread(scheduling.priority);
  if (scheduling.policy == SCHED_IDLE) return IdleThread();
  return FairThread(scheduling.nice);
}

const char* PolicyName(int policy) {
  const LinuxPolicy* known = PolicyOfValue(policy);
  return known != nullptr ? known->name : "?";
}

bool ParseSeconds(const char* text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text, &end);
  return end != text && *end == '\0' && seconds >= 0 && seconds <= 60;
}

int Usage() {
  std::fprintf(stderr,
               "usage: idle-beside [--seventh none|idle|level|nice=K] "
               "[--loop none|first|second] [--lead SECONDS] [--delay SECONDS] "
               "[--loop-session] [--no-lock]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName("idle-beside");
  Seventh seventh = Seventh::kNone;
  int seventhNice = 19;
  std::string loop = "first";
  double lead = 1.0, delay = 0.15;
  bool loopSession = false;
  for (int at = 1; at < argc; ++at) {
    const std::string option = argv[at];
    const char* value = at + 1 < argc ? argv[at + 1] : nullptr;
    if (option == "--loop-session") {
      loopSession = true;
    } else if (option == "--no-lock") {
      NoLock = true;
    } else if (option == "--seventh" && value != nullptr) {
      const std::string how = argv[++at];
      if (how == "none") {
        seventh = Seventh::kNone;
      } else if (how == "idle") {
        seventh = Seventh::kIdle;
      } else if (how == "level") {
        seventh = Seventh::kLevel;
      } else if (how.rfind("nice=", 0) == 0 &&
                 ParseWhole(how.substr(5), -20, 19, seventhNice)) {
        seventh = Seventh::kNice;
      } else {
        return Usage();
      }
    } else if (option == "--loop" && value != nullptr) {
      loop = argv[++at];
      if (loop != "none" && loop != "first" && loop != "second") return Usage();
    } else if (option == "--lead" && value != nullptr) {
      if (!ParseSeconds(argv[++at], lead)) return Usage();
    } else if (option == "--delay" && value != nullptr) {
      if (!ParseSeconds(argv[++at], delay)) return Usage();
    } else {
      return Usage();
    }
  }

  // The six fair levels, LOWEST up, then the seventh.
  const int sixLevels[] = {
      THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL,
      THREAD_PRIORITY_NORMAL,  THREAD_PRIORITY_ABOVE_NORMAL,
      THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL};
  const char* sixNames[] = {"LOWEST",       "BELOW_NORMAL", "NORMAL",
                            "ABOVE_NORMAL", "HIGHEST",      "TIME_CRITICAL"};
  Workers = std::vector<Worker>(seventh == Seventh::kNone ? 6 : 7);
  for (int at = 0; at < 6; ++at) {
    Workers[at].name = sixNames[at];
    Workers[at].level = sixLevels[at];
  }
  if (seventh != Seventh::kNone) {
    Worker& worker = Workers[6];
    worker.how = seventh;
    worker.level = THREAD_PRIORITY_IDLE;
    worker.nice = seventhNice;
    worker.name = seventh == Seventh::kLevel ? "IDLE"
                  : seventh == Seventh::kIdle
                      ? "SCHED_IDLE"
                      : "nice " + std::to_string(seventhNice);
  }

  InitializeCriticalSection(&LogLock);
  RunAtFull.assign(Workers.size(), 0.0);
  pid_t loopPid = -1;
  Schedstat loopBefore;
  auto loopPath = [&] {
    return "/proc/" + std::to_string(loopPid) + "/schedstat";
  };
  if (loop == "first") {
    loopPid = StartLoop(loopSession);
    if (loopPid < 0) return 1;
    LoopPid = loopPid;
    std::this_thread::sleep_for(std::chrono::duration<double>(lead));
    loopBefore = ReadSchedstat(loopPath());
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<HANDLE> threads;
  for (std::size_t at = 0; at < Workers.size(); ++at) {
    HANDLE thread = CreateThread(
        nullptr, 0, Work, reinterpret_cast<LPVOID>(static_cast<intptr_t>(at)),
        0, nullptr);
    if (thread == nullptr) {
      Complain("cannot make a thread");
      return 1;
    }
    threads.push_back(thread);
  }
  if (loop == "second") {
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    loopPid = StartLoop(loopSession);
    if (loopPid < 0) return 1;
    LoopPid = loopPid;
    loopBefore = ReadSchedstat(loopPath());
    // The shares are of the time the loop was there.
    for (Worker& worker : Workers) {
      const long tid = worker.tid;
      if (tid > 0) {
        const Schedstat then = ReadSchedstat(
            "/proc/self/task/" + std::to_string(tid) + "/schedstat");
        worker.before = then.runSeconds;
        worker.turnsBefore = then.turns;
      }
    }
  }
  for (HANDLE thread : threads) WaitForSingleObject(thread, INFINITE);
  const auto end = std::chrono::steady_clock::now();
  const double wall = std::chrono::duration<double>(end - start).count();

  Schedstat loopAfter;
  std::string ownGroup = ControlGroupOf(getpid()), loopGroup;
  std::string ownAutogroup, loopAutogroup;
  int ownAutogroupNice = 0, loopAutogroupNice = 0, loopNice = 0;
  ReadAutogroup(getpid(), ownAutogroup, ownAutogroupNice);
  if (loopPid > 0) {
    loopAfter = ReadSchedstat(loopPath());
    loopGroup = ControlGroupOf(loopPid);
    ReadAutogroup(loopPid, loopAutogroup, loopAutogroupNice);
    errno = 0;
    loopNice = getpriority(PRIO_PROCESS, static_cast<id_t>(loopPid));
    kill(loopPid, SIGKILL);
    waitpid(loopPid, nullptr, 0);
    if (!loopBefore.read || !loopAfter.read) {
      Complain("cannot read the loop's schedstat");
      return 1;
    }
  }

  // The model: the threads as the kernel held them, the loop at its nice,
  // in their control groups (one and the same: the root's place) and their
  // autogroups where autogroup is on.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                             ? CPU_COUNT(&allowed)
                             : 1;
  const bool autogroupOn =
      FirstLine("/proc/sys/kernel/sched_autogroup_enabled") == "1";
  const bool oneGroup = loopPid <= 0 || loopGroup == ownGroup;
  std::vector<TaskWhere> tasks;
  for (const Worker& worker : Workers) {
    TaskWhere task;
    task.name = worker.name;
    task.thread = PlacedOf(worker.scheduling);
    task.controlGroup = oneGroup ? "/" : ownGroup;
    task.autogroup = ownAutogroup;
    task.autogroupNice = ownAutogroupNice;
    tasks.push_back(task);
  }
  if (loopPid > 0) {
    TaskWhere task;
    task.name = "loop";
    task.thread = FairThread(loopNice);
    task.controlGroup = oneGroup ? "/" : loopGroup;
    task.autogroup = loopAutogroup;
    task.autogroupNice = loopAutogroupNice;
    tasks.push_back(task);
  }
  const HierarchyShares model =
      HierarchicalShares(HierarchyOf(tasks, {}, autogroupOn), processors);

  double total = 0, program = 0, programModel = 0;
  double programLife = 0;
  for (Worker& worker : Workers) {
    programLife += worker.runSeconds;
    worker.runSeconds -= worker.before;
    worker.turns -= worker.turnsBefore;
    total += worker.runSeconds;
  }
  program = total;
  const double loopSeconds =
      loopPid > 0 ? loopAfter.runSeconds - loopBefore.runSeconds : 0;
  const long loopTurns = loopPid > 0 ? loopAfter.turns - loopBefore.turns : 0;
  total += loopSeconds;

  utsname system{};
  uname(&system);
  std::printf(
      "# idle-beside kernel %s processors %d autogroup %s loop %s%s%s seventh "
      "%s\n",
      system.release, processors, autogroupOn ? "on" : "off", loop.c_str(),
      loopSession ? " (own session)" : "", NoLock ? " no lock" : "",
      seventh == Seventh::kNone ? "none" : Workers.back().name.c_str());
  std::printf("task\tpolicy\tnice\trun_s\tturns\tturn_ms\tshare\tmodel\n");
  auto row = [&](const std::string& name, const char* policy, int nice,
                 double seconds, long turns, double modelShare) {
    std::printf("%s\t%s\t%d\t%.4f\t%ld\t%.2f\t%.2f\t%.2f\n", name.c_str(),
                policy, nice, seconds, turns,
                turns > 0 ? 1000.0 * seconds / turns : 0.0,
                total > 0 ? 100.0 * seconds / total : 0.0, modelShare);
  };
  for (std::size_t at = 0; at < Workers.size(); ++at) {
    const Worker& worker = Workers[at];
    if (!worker.set) Complain("a thread's setting was refused: " + worker.name);
    row(worker.name, PolicyName(worker.scheduling.policy),
        worker.scheduling.nice, worker.runSeconds, worker.turns,
        model.taskShare[at]);
    programModel += model.taskShare[at];
  }
  if (loopPid > 0) {
    row("loop", "SCHED_OTHER", loopNice, loopSeconds, loopTurns,
        model.taskShare.back());
  }
  std::printf("program\t-\t-\t%.4f\t-\t-\t%.2f\t%.2f\n", program,
              total > 0 ? 100.0 * program / total : 0.0, programModel);
  std::printf("wall_s\t%.3f\n", wall);
  // All the loop ran, its lead too: what the processor spent on this program.
  if (loopPid > 0) std::printf("loop_life_s\t%.4f\n", loopAfter.runSeconds);
  std::printf("program_life_s\t%.4f\n", programLife);
  // While all the threads ran, up to the log's being full; and how long the
  // run went on after it, until the last thread had seen it.
  if (loopPid > 0 && LoopAtFull >= 0) {
    double threads = 0;
    for (std::size_t at = 0; at < Workers.size(); ++at) {
      threads += RunAtFull[at] - Workers[at].before;
    }
    const double loopThen = LoopAtFull - loopBefore.runSeconds;
    std::printf(
        "while_all\t%.2f\n",
        loopThen + threads > 0 ? 100.0 * loopThen / (loopThen + threads) : 0.0);
  }
  std::printf("end_s\t%.3f\n",
              std::chrono::duration<double>(end - FullAt).count());
  for (const Worker& worker : Workers) {
    if (!worker.set) return 1;
  }
  return 0;
}
