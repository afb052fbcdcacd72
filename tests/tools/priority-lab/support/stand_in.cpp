// SPDX-License-Identifier: MIT
// A stand-in for priority-trace and priority-levels under priority-lab: a
// fixed report or model at once, or a fault on request. Told by words in
// LAB_STAND_IN:
//   flat        every level makes as many entries (else they rise)
//   idle-none   IDLE makes no entry
//   class=NAME  the report names that class (else the one it runs in)
//   describe    its processors, nice, policy, real, effective and saved
//               user and group and its groups on stderr, and the
//               processors, nice and policy of its parent
//   limits      its RLIMIT_FSIZE and RLIMIT_RTTIME on stderr
//   fds         the descriptors it holds beyond 0-2 on stderr, and whether
//               its standard output and error may be read
//   stop-lab    sends SIGTERM to the lab as it finishes its report, and
//               exits 0 all the same
//   linger      leaves a grandchild behind that, once the run has ended,
//               appends to the report without end, its pid in the file
//               "lingering"
//   escape      as linger, but the grandchild leaves the run's group and
//               session first (setsid), as a daemon does
//   endless     writes its report without end
//   spin        uses 0.2 s of processor time first
//   naps        sleeps 20 times for a millisecond first
//   fail-at=K   run K fails (exit 3, after half a report); 0: every run
//   bad-at=K    run K prints a report whose tallies disagree; 0: every run
//   hang-at=K   run K waits to be killed, having written its pid and the
//               program it executes into the file "hanging"
//   levels-fail the model fails (exit 4)
//   levels-bad  the model is no table
//   vary        each level makes 10 (rank + 1) + K entries in run K
//   far-at=K    run K's BELOW_NORMAL makes 1000 entries
//   block       seven threads, made in worker order, take their levels and
//               block; the report is printed once the lab holds each one's
//               files (its sampler found them) and a moment more: workers
//               that ran next to nothing
//   hide        as block, but once the lab holds the main thread's files,
//               and before the threads are made, the process makes itself
//               non-dumpable: under a /proc mounted with hidepid a lab
//               without CAP_SYS_PTRACE then finds its threads' entries
//               listed but cannot open them
//   pgid        its process group and pid on stderr
//   member      leaves a process in its group that writes each SIGTERM it
//               gets into the file "member-signals" and ends of it, its pid
//               in "member"
//   term-grace  on SIGTERM writes it into the file "signals", takes 0.2 s
//               to end cleanly, writes "ended" there and exits 0
//   fill-out    writes as many bytes as its RLIMIT_FSIZE allows to its
//               standard output (fill-err: its standard error), exits 0
//   term-fill   on SIGTERM fills its standard output as fill-out does
//               and exits 0
//   no-xfsz     ignores SIGXFSZ: endless then goes on writing, in vain,
//               once its file is at the bound
//   rt-spin     writes its RLIMIT_RTTIME's soft and hard limits on stderr
//               ("rttime=SOFT/HARD"), lowers the soft one to 0.1 s and spins
//               without blocking
// Runs are counted by files run-1, run-2, ... made in LAB_STAND_IN_STATE.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>

#include "app/priority_classes.h"
#include "app/report_lines.h"
#include "experiment/priority_levels.h"
#include "platform/platform.h"

namespace {

std::string Words() {
  const char* words = getenv("LAB_STAND_IN");
  return words != nullptr ? "," + std::string(words) + "," : ",,";
}

bool Has(const std::string& word) {
  return Words().find("," + word + ",") != std::string::npos;
}

// K of WORD=K, or -1 where the word is not given.
int At(const std::string& word) {
  const std::string words = Words();
  const std::size_t at = words.find("," + word + "=");
  if (at == std::string::npos) return -1;
  return atoi(words.c_str() + at + word.size() + 2);
}

bool Applies(int at, int run) { return at == 0 || (at > 0 && at == run); }

// This run's number, from 1.
int RunNumber() {
  const char* state = getenv("LAB_STAND_IN_STATE");
  if (state == nullptr) return 1;
  for (int run = 1;; ++run) {
    const std::string name = std::string(state) + "/run-" + std::to_string(run);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      close(fd);
      return run;
    }
    if (errno != EEXIST) return 0;
  }
}

// This run's number, once it is known.
int runNumber = 0;

// Tallies by rank: 1 to 7 entries, or 3 each, or as vary and far-at say;
// IDLE's may be none.
int TallyOfRank(int rank) {
  if (rank == 0 && Has("idle-none")) return 0;
  if (rank == 2 && At("far-at") == runNumber) return 1000;
  if (Has("vary")) return 10 * (rank + 1) + runNumber;
  return Has("flat") ? 3 : rank + 1;
}

// The class as the program itself finds it, or as words ask.
std::string ClassName() {
  const std::string words = Words();
  const std::size_t at = words.find(",class=");
  if (at != std::string::npos) {
    const std::size_t from = at + 7;
    return words.substr(from, words.find(',', from) - from);
  }
  const char* name = PriorityClassName(GetPriorityClass(
      OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId())));
  return name != NULL ? name : "";
}

// The path of the state folder's file name.
std::string StateFile(const char* name) {
  const char* state = getenv("LAB_STAND_IN_STATE");
  return std::string(state ? state : ".") + "/" + name;
}

void PrintReport(bool disagree, bool half) {
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const int worker = LevelOrder.workerOfRank[rank];
    for (int entry = 0; entry < TallyOfRank(rank); ++entry) {
      printf(LISTING_LINE_FORMAT, worker, PriorityNames[worker]);
    }
  }
  if (half) return;
  printf(SEPARATOR_TEXT);
  for (int worker = 0; worker < WORKER_COUNT; ++worker) {
    printf(TALLY_LINE_FORMAT, worker, PriorityNames[worker],
           TallyOfRank(LevelOrder.rankOfWorker[worker]) + (disagree ? 1 : 0));
  }
  printf("%s", ClassName().c_str());
}

void Describe() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  getresuid(&ruid, &euid, &suid);
  getresgid(&rgid, &egid, &sgid);
  fprintf(stderr,
          "cpus=%d nice=%d policy=%d uid=%d,%d,%d gid=%d,%d,%d groups=%d\n",
          CPU_COUNT(&cpus), getpriority(PRIO_PROCESS, 0), sched_getscheduler(0),
          (int)ruid, (int)euid, (int)suid, (int)rgid, (int)egid, (int)sgid,
          getgroups(0, nullptr));
  // And how the lab that started it runs.
  const pid_t lab = getppid();
  CPU_ZERO(&cpus);
  sched_getaffinity(lab, sizeof cpus, &cpus);
  fprintf(stderr, "lab: cpus=%d nice=%d policy=%d\n", CPU_COUNT(&cpus),
          getpriority(PRIO_PROCESS, lab), sched_getscheduler(lab));
}

void ListDescriptors() {
  DIR* fds = opendir("/proc/self/fd");
  std::string held;
  for (const dirent* entry; fds && (entry = readdir(fds)) != nullptr;) {
    const int fd = atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd <= 2 || fd == dirfd(fds)) continue;
    held += " " + std::string(entry->d_name);
  }
  if (fds) closedir(fds);
  const auto mode = [](int fd) {
    return (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY ? "write-only"
                                                        : "readable";
  };
  fprintf(stderr, "fds:%s out=%s err=%s\n", held.c_str(), mode(1), mode(2));
}

// A grandchild in the run's group that outlives it, rewriting its report.
void Linger() {
  const pid_t pid = fork();
  if (pid != 0) {
    FILE* note = fopen(StateFile("lingering").c_str(), "w");
    if (note) fprintf(note, "%d", (int)pid);
    if (note) fclose(note);
    return;
  }
  if (Has("escape")) setsid();
  // Once the run has ended, and the lab may have counted its report.
  const pid_t run = getppid();
  while (getppid() == run) usleep(1000);
  for (;;) {
    ssize_t ignored = write(STDOUT_FILENO, "X\n", 2);
    (void)ignored;
    usleep(10000);
  }
}

// The files /proc/self/task/TID/NAME that the lab (the parent) holds
// open, by TID; empty where its descriptors cannot be read.
std::set<long> HeldByTheLab(const char* name) {
  std::set<long> held;
  const std::string fds = "/proc/" + std::to_string(getppid()) + "/fd";
  DIR* folder = opendir(fds.c_str());
  const std::string task = "/proc/" + std::to_string(getpid()) + "/task/";
  const std::string end = std::string("/") + name;
  for (const dirent* entry; folder && (entry = readdir(folder)) != nullptr;) {
    char target[256];
    const ssize_t length = readlink((fds + "/" + entry->d_name).c_str(), target,
                                    sizeof target - 1);
    if (length <= 0) continue;
    const std::string path(target, static_cast<std::size_t>(length));
    if (path.compare(0, task.size(), task) != 0 || path.size() <= end.size() ||
        path.compare(path.size() - end.size(), end.size(), end) != 0) {
      continue;
    }
    held.insert(atol(path.c_str() + task.size()));
  }
  if (folder) closedir(folder);
  return held;
}

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// Whether the lab has held the main thread's files yet.
bool mainHeld = false;

// Until the lab holds NAME of every thread of tids, or has let go of the
// main thread's (its sampler gave up), or ten seconds; then a moment more,
// in which its sampler reads them.
void AwaitTheSampler(const std::set<long>& tids, const char* name) {
  for (const double until = Now() + 10; Now() < until; usleep(1000)) {
    const std::set<long> held = HeldByTheLab(name);
    mainHeld = mainHeld || held.count(getpid()) > 0;
    bool all = true;
    for (const long tid : tids) all = all && held.count(tid) > 0;
    if (all) break;
    if (mainHeld && held.count(getpid()) == 0) break;
  }
  usleep(200000);
}

std::atomic<int> levelsTaken{0};
std::atomic<long> workerIds[WORKER_COUNT];
int blockPipe[2] = {-1, -1};

DWORD WINAPI Blocking(LPVOID parameter) {
  const int index = static_cast<int>(reinterpret_cast<intptr_t>(parameter));
  SetThreadPriority(GetCurrentThread(), PriorityValues[index]);
  workerIds[index] = gettid();
  ++levelsTaken;
  char byte;
  ssize_t ignored = read(blockPipe[0], &byte, 1);
  (void)ignored;
  return 0;
}

// Seven workers made in worker order that take their levels and block; back
// once the lab's sampler has read them.
void BlockingWorkers() {
  if (pipe(blockPipe) != 0) return;
  if (Has("hide")) {
    AwaitTheSampler({static_cast<long>(getpid())}, "status");
    prctl(PR_SET_DUMPABLE, 0);
  }
  for (int index = 0; index < WORKER_COUNT; ++index) {
    CreateThread(NULL, 0, Blocking,
                 reinterpret_cast<LPVOID>(static_cast<intptr_t>(index)), 0,
                 NULL);
    // Made one after another, so their ids rise with the worker index.
    while (levelsTaken <= index) usleep(1000);
  }
  std::set<long> tids;
  for (const std::atomic<long>& tid : workerIds) tids.insert(tid);
  // Hidden, they are never found: the lab says so, and this waits its while.
  AwaitTheSampler(tids, "status");
}

// Writes each SIGTERM it gets, then ends.
int memberSignals = -1;

void MemberEnds(int) {
  ssize_t ignored = write(memberSignals, "SIGTERM\n", 8);
  (void)ignored;
  _exit(0);
}

// A process of the run's group, ready once its pid is in "member".
void LeaveMember() {
  memberSignals = open(StateFile("member-signals").c_str(),
                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGTERM, MemberEnds);
    FILE* note = fopen(StateFile("member.new").c_str(), "w");
    if (note) fprintf(note, "%d", (int)getpid());
    if (note) fclose(note);
    rename(StateFile("member.new").c_str(), StateFile("member").c_str());
    for (;;) pause();
  }
  while (access(StateFile("member").c_str(), F_OK) != 0) usleep(1000);
}

int graceSignals = -1;

// Takes its time to end, as a program that cleans up does.
void EndsInItsOwnTime(int) {
  ssize_t ignored = write(graceSignals, "SIGTERM\n", 8);
  const timespec cleaning = {0, 200000000};
  nanosleep(&cleaning, nullptr);
  ignored = write(graceSignals, "ended\n", 6);
  (void)ignored;
  _exit(0);
}

// As many bytes as RLIMIT_FSIZE lets a file hold, into fd.
void Fill(int fd) {
  rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return;
  }
  static char block[1 << 16];
  memset(block, 'x', sizeof block);
  for (rlim_t left = limit.rlim_cur; left > 0;) {
    const size_t want = left < sizeof block ? left : sizeof block;
    const ssize_t put = write(fd, block, want);
    if (put <= 0) return;
    left -= static_cast<rlim_t>(put);
  }
}

// Fills its output at the end it was asked for.
void FillsAsItEnds(int) {
  Fill(STDOUT_FILENO);
  _exit(0);
}

// Spins at its real-time priority without blocking until the kernel ends it.
[[noreturn]] void SpinInRealTime() {
  rlimit limit;
  getrlimit(RLIMIT_RTTIME, &limit);
  fprintf(stderr, "rttime=%llu/%llu\n",
          static_cast<unsigned long long>(limit.rlim_cur),
          static_cast<unsigned long long>(limit.rlim_max));
  fflush(stderr);
  limit.rlim_cur = 100000;
  setrlimit(RLIMIT_RTTIME, &limit);
  for (volatile unsigned sum = 0;; sum = sum + 1) {
  }
}

}  // namespace

std::string Limit(int resource) {
  rlimit limit;
  if (getrlimit(resource, &limit) != 0) return "?";
  if (limit.rlim_cur == RLIM_INFINITY) return "unlimited";
  return std::to_string(limit.rlim_cur);
}

int main(int argc, char** argv) {
  if (Has("limits")) {
    fprintf(stderr, "fsize=%s rttime=%s\n", Limit(RLIMIT_FSIZE).c_str(),
            Limit(RLIMIT_RTTIME).c_str());
  }
  if (Has("describe")) Describe();
  if (Has("fds")) ListDescriptors();
  if (argc > 1 && strcmp(argv[1], "--tsv") == 0) {
    if (Has("levels-fail")) {
      fprintf(stderr, "stand-in: no model\n");
      return 4;
    }
    if (Has("levels-bad")) {
      printf("no table\n");
      return 0;
    }
    // As priority-levels prints it for root at nice 0.
    FILE* table = fopen(LEVELS_ROOT_NICE0_TSV, "rb");
    if (table == NULL) return 5;
    char block[4096];
    for (size_t got; (got = fread(block, 1, sizeof block, table)) > 0;) {
      fwrite(block, 1, got, stdout);
    }
    fclose(table);
    return 0;
  }
  const int run = RunNumber();
  runNumber = run;
  if (Has("pgid")) {
    fprintf(stderr, "pgid=%d pid=%d\n", (int)getpgrp(), (int)getpid());
  }
  if (Has("member")) LeaveMember();
  if (Has("term-grace")) {
    graceSignals = open(StateFile("signals").c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    signal(SIGTERM, EndsInItsOwnTime);
  }
  if (Has("term-fill")) signal(SIGTERM, FillsAsItEnds);
  if (Has("no-xfsz")) signal(SIGXFSZ, SIG_IGN);
  if (Has("rt-spin")) SpinInRealTime();
  if (Has("fill-out") || Has("fill-err")) {
    Fill(Has("fill-out") ? STDOUT_FILENO : STDERR_FILENO);
    return 0;
  }
  if (Applies(At("hang-at"), run)) {
    char exe[4096] = "";
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) exe[length] = '\0';
    // Made whole, then named, so that a reader never sees half of it.
    const std::string name = StateFile("hanging");
    FILE* note = fopen((name + ".new").c_str(), "w");
    if (note) fprintf(note, "%d %s", (int)getpid(), exe);
    if (note) fclose(note);
    rename((name + ".new").c_str(), name.c_str());
    for (;;) pause();
  }
  if (Has("spin")) {
    timespec used = {0, 0};
    // Mostly in user mode, between the clock's system calls.
    volatile unsigned sum = 0;
    while (used.tv_sec == 0 && used.tv_nsec < 200000000) {
      for (unsigned i = 0; i < 10000000; ++i) sum = sum + i;
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    }
  }
  for (int nap = 0; Has("naps") && nap < 20; ++nap) usleep(1000);
  if (Has("endless")) {
    for (;;) PrintReport(false, true);
  }
  if (Applies(At("fail-at"), run)) {
    PrintReport(false, true);
    fprintf(stderr, "stand-in: failing run %d\n", run);
    return 3;
  }
  if (Has("stop-lab")) {
    // Pending, not obeyed, until the exit has been made.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    kill(getppid(), SIGTERM);
  }
  if (Has("block") || Has("hide")) BlockingWorkers();
  PrintReport(Applies(At("bad-at"), run), false);
  if (Has("linger") || Has("escape")) {
    fflush(stdout);
    Linger();
  }
  return 0;
}
