// SPDX-License-Identifier: MIT
#include "run/sampler.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/bounded_read.h"
#include "io/clock.h"
#include "io/owned_fd.h"
#include "model/weights.h"

namespace {

// Far more than a run of the program takes: about five minutes at the fine
// period; a run beyond it is not sampled further, and says so.
constexpr int kMostSamples = 100000;
// The program has eight threads; a child with far more is not the program.
constexpr std::size_t kMostThreads = 64;

// Reads a /proc file again from its start through a descriptor opened once:
// the descriptor stays bound to its thread, whose id may be reused later.
bool ReadAgain(int fd, char* buffer, std::size_t size, std::size_t& length) {
  ssize_t got;
  do {
    got = pread(fd, buffer, size - 1, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  length = static_cast<std::size_t>(got);
  buffer[length] = '\0';
  return true;
}

long FieldAfter(const char* text, const char* name) {
  const char* at = std::strstr(text, name);
  if (at == nullptr) return -1;
  at += std::strlen(name);
  while (*at == ' ' || *at == '\t' || *at == ':') ++at;
  return std::strtol(at, nullptr, 10);
}

OwnedFd OpenIn(int dir, const std::string& path) {
  return OwnedFd(openat(dir, path.c_str(), O_RDONLY | O_CLOEXEC));
}

// How urgent a setting is: SCHED_IDLE below the fair policies, below the
// real-time ones; within them by nice (lower is more) or by priority.
std::pair<int, int> Urgency(const ThreadReading& reading) {
  if (reading.policy == SCHED_IDLE) return {0, 0};
  if (reading.policy == SCHED_FIFO || reading.policy == SCHED_RR) {
    return {2, reading.rtPriority};
  }
  return {1, -reading.nice};
}

long PidMax() {
  FILE* file = std::fopen("/proc/sys/kernel/pid_max", "re");
  long most = 4194304;
  if (file != nullptr) {
    if (std::fscanf(file, "%ld", &most) != 1) most = 4194304;
    std::fclose(file);
  }
  return most;
}

// Whether the thread whose stat file fd is runs on: neither a zombie nor
// dead.
bool Alive(int fd) {
  char buffer[4096];
  std::size_t length = 0;
  ThreadReading reading;
  return ReadAgain(fd, buffer, sizeof buffer, length) &&
         ParseThreadStat(buffer, reading) && reading.state != 'Z' &&
         reading.state != 'X';
}

// One sampling period, whatever signals come.
void Pause(double period) {
  timespec pause = {0, static_cast<long>(period * 1e9)};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, &pause) == EINTR) {
  }
}

PlacedThread PlacedOf(const ThreadReading& reading) {
  if (reading.policy == SCHED_IDLE) return IdleThread();
  if (reading.policy == SCHED_FIFO || reading.policy == SCHED_RR) {
    return RealtimeThread(reading.rtPriority);
  }
  return FairThread(reading.nice);
}

}  // namespace

bool ParseThreadStat(const char* text, ThreadReading& reading) {
  const char* close = std::strrchr(text, ')');
  if (close == nullptr) return false;
  const char* at = close + 1;
  std::vector<const char*> fields;
  while (*at != '\0' && fields.size() < 45) {
    while (*at == ' ') ++at;
    if (*at == '\0' || *at == '\n') break;
    fields.push_back(at);
    while (*at != ' ' && *at != '\0' && *at != '\n') ++at;
  }
  // Field n of proc(5) is fields[n - 3].
  if (fields.size() < 41 - 3 + 1) return false;
  reading.state = fields[0][0];
  reading.nice = std::atoi(fields[19 - 3]);
  reading.cpu = std::atoi(fields[39 - 3]);
  reading.rtPriority = std::atoi(fields[40 - 3]);
  reading.policy = std::atoi(fields[41 - 3]);
  return true;
}

bool IdentifyWorkers(pid_t pid, const std::vector<pid_t>& tids,
                     const std::vector<ThreadReading>& last,
                     std::array<int, WORKER_COUNT>& indexOfRank,
                     std::string& why) {
  std::vector<std::size_t> workers;
  for (std::size_t at = 0; at < tids.size(); ++at) {
    if (tids[at] != pid) workers.push_back(at);
  }
  if (workers.size() < WORKER_COUNT || workers.size() > WORKER_COUNT + 1) {
    why = std::to_string(workers.size()) +
          " threads beside the main one, not " + std::to_string(WORKER_COUNT);
    return false;
  }
  // Thread ids are handed out upwards from the process's, round past the
  // greatest.
  const long most = PidMax();
  std::sort(workers.begin(), workers.end(), [&](std::size_t a, std::size_t b) {
    return (tids[a] - pid + most) % most < (tids[b] - pid + most) % most;
  });
  // One thread more is a runtime's own, made before main (as a sanitizer's
  // is): the workers are the last ones made, and their settings below still
  // have to agree.
  if (workers.size() > WORKER_COUNT) workers.erase(workers.begin());
  std::array<std::size_t, WORKER_COUNT> ofRank{};
  for (int index = 0; index < WORKER_COUNT; ++index) {
    ofRank[LevelOrder.rankOfWorker[index]] = workers[index];
  }
  bool fair = false;
  for (const std::size_t at : workers) {
    fair = fair || Urgency(last[at]).first == 1;
  }
  // Under real time a worker starved from its start never takes its level
  // and keeps the main thread's priority: its order tells it, and the check
  // goes on with the others.
  const ThreadReading* main = nullptr;
  for (std::size_t at = 0; at < tids.size(); ++at) {
    if (tids[at] == pid) main = &last[at];
  }
  auto unset = [&](const ThreadReading& reading) {
    return main != nullptr && Urgency(*main).first == 2 &&
           reading.policy == main->policy &&
           reading.rtPriority == main->rtPriority;
  };
  const ThreadReading* below = nullptr;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const ThreadReading& own = last[ofRank[rank]];
    const char* name = ShortLevelName(LevelOrder.workerOfRank[rank]);
    indexOfRank[rank] = static_cast<int>(ofRank[rank]);
    if (unset(own)) continue;
    if (fair && (rank == 0) != (own.policy == SCHED_IDLE)) {
      why = std::string("the thread made ") + name +
            (rank == 0 ? " is not" : " is") + " on SCHED_IDLE";
      return false;
    }
    if (below != nullptr && Urgency(own) < Urgency(*below)) {
      why = std::string("the thread made ") + name +
            " holds a lower setting than the level below it";
      return false;
    }
    below = &own;
  }
  return true;
}

std::string ReadProcessorTimes() {
  FileText read = ReadRegularFile(AT_FDCWD, "/proc/stat", 1u << 20);
  if (read.outcome != FileRead::kRead && read.outcome != FileRead::kTooLong) {
    return "";
  }
  return std::move(read.text);
}

Sampler::~Sampler() {
  // Ends the thread without making a sample, which takes memory that may
  // have run out.
  if (!running_) return;
  stop_ = true;
  thread_.join();
}

void Sampler::Start(pid_t pid, const std::vector<int>& runCpus,
                    const std::vector<int>& labCpus) {
  // The processors' counters first, the time beside them.
  readings_ = ProcessorReadings();
  readings_.start = ReadProcessorTimes();
  clock_gettime(CLOCK_REALTIME, &readings_.startedAt);
  readings_.startedMonotonic = MonotonicSeconds();
  pid_ = pid;
  cpu_ = -1;
  for (const int cpu : labCpus) {
    if (std::find(runCpus.begin(), runCpus.end(), cpu) == runCpus.end()) {
      cpu_ = cpu;
      break;
    }
  }
  period_ = cpu_ >= 0 ? kFinePeriod : kCoarsePeriod;
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this] { Loop(); });
}

void Sampler::PinToOwnCpu() {
  if (cpu_ < 0) return;
  cpu_set_t own;
  CPU_ZERO(&own);
  CPU_SET(cpu_, &own);
  // Where the lab may not pin it, it shares and samples coarsely.
  if (sched_setaffinity(0, sizeof own, &own) != 0) {
    cpu_ = -1;
    period_ = kCoarsePeriod;
  }
}

namespace {

// The thread ids the listing holds now, read again from its start.
std::vector<long> Listed(DIR* list) {
  std::vector<long> tids;
  rewinddir(list);
  for (dirent* entry; (entry = readdir(list)) != nullptr;) {
    char* end = nullptr;
    const long tid = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0') tids.push_back(tid);
  }
  return tids;
}

}  // namespace

void Sampler::TrackNewThreads(int task, DIR* list) {
  for (const long tid : Listed(list)) {
    bool known = false;
    for (const Tracked& one : tracked_) known = known || one.tid == tid;
    if (known) continue;
    if (tracked_.size() >= kMostThreads) {
      failure_ = "more than " + std::to_string(kMostThreads) + " threads";
      return;
    }
    Tracked one;
    one.tid = static_cast<pid_t>(tid);
    const std::string base = std::to_string(tid) + "/";
    int cause = 0;  // of the first that could not be opened
    const auto open = [&](const char* name) {
      OwnedFd fd = OpenIn(task, base + name);
      if (!fd && cause == 0) cause = errno;
      return fd;
    };
    one.stat = open("stat");
    one.schedstat = open("schedstat");
    one.status = open("status");
    one.sched = OpenIn(task, base + "sched");  // where the kernel has it
    if (cause != 0) {
      // Gone between the listing and the open: listed no more. One still
      // listed is there, its entries hidden from the lab (as by a /proc
      // mounted with hidepid, from a process that is not dumpable).
      const std::vector<long> now = Listed(list);
      const bool listed = std::find(now.begin(), now.end(), tid) != now.end();
      if ((cause == ENOENT || cause == ESRCH) && !listed) continue;
      failure_ = "the entries of its thread " + std::to_string(tid) +
                 " could not be read: " + std::strerror(cause) +
                 (cause == ENOENT ? ", though it is listed (hidden, as under "
                                    "a /proc mounted with hidepid)"
                                  : "");
      return;
    }
    tracked_.push_back(std::move(one));
  }
}

bool Sampler::ReadThread(const Tracked& one, ThreadReading& reading) {
  char buffer[4096];
  std::size_t length = 0;
  unsigned long long run = 0, wait = 0, turns = 0;
  if (!ReadAgain(one.stat.get(), buffer, sizeof buffer, length) ||
      !ParseThreadStat(buffer, reading) ||
      !ReadAgain(one.schedstat.get(), buffer, sizeof buffer, length) ||
      std::sscanf(buffer, "%llu %llu %llu", &run, &wait, &turns) != 3) {
    return false;
  }
  reading.run = run / 1e9;
  reading.wait = wait / 1e9;
  reading.turns = static_cast<long>(turns);
  // A thread that ends between its files leaves this reading half made:
  // its last whole one stands.
  if (!ReadAgain(one.status.get(), buffer, sizeof buffer, length)) return false;
  reading.involuntary = FieldAfter(buffer, "nonvoluntary_ctxt_switches");
  if (one.sched) {
    if (!ReadAgain(one.sched.get(), buffer, sizeof buffer, length))
      return false;
    reading.migrations = FieldAfter(buffer, "se.nr_migrations");
  }
  return reading.state != 'Z' && reading.state != 'X';
}

void Sampler::ReadTracked(int sample) {
  for (Tracked& one : tracked_) {
    if (one.gone) continue;
    ThreadReading reading;
    reading.sample = sample;
    if (ReadThread(one, reading)) {
      one.readings.push_back(reading);
    } else {
      one.gone = true;
    }
  }
}

void Sampler::CloseAll(Tracked& one) {
  for (OwnedFd* fd : {&one.stat, &one.schedstat, &one.status, &one.sched}) {
    fd->Close();
  }
}

void Sampler::Loop() {
  PinToOwnCpu();
  const OwnedFd task(open(("/proc/" + std::to_string(pid_) + "/task").c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!task) {
    failure_ = "the entries of its threads (/proc/" + std::to_string(pid_) +
               "/task) could not be read: " + std::strerror(errno);
    return;
  }
  const OwnedFd mainStat = OpenIn(task.get(), std::to_string(pid_) + "/stat");
  // The list reads through a descriptor of its own, which fdopendir keeps
  // only where it succeeds.
  OwnedFd listed(dup(task.get()));
  DIR* list = listed ? fdopendir(listed.get()) : nullptr;
  if (list != nullptr) listed.Release();
  if (list == nullptr || !mainStat) {
    failure_ = "the entries of its threads (/proc/" + std::to_string(pid_) +
               "/task) could not be read: " + std::strerror(errno);
  }
  while (failure_.empty() && !stop_) {
    // The main thread's state ends the sampling: a zombie's workers are
    // gone, and a reaped child's descriptors read nothing.
    const bool alive = Alive(mainStat.get());
    const double now = MonotonicSeconds();
    TrackNewThreads(task.get(), list);
    const int sample = static_cast<int>(times_.size());
    times_.push_back(now);
    ReadTracked(sample);
    ReadBeside(sample);
    if (!alive) break;
    if (static_cast<int>(times_.size()) >= kMostSamples) {
      failure_ =
          "the run outlasted " + std::to_string(kMostSamples) + " samples";
      break;
    }
    Pause(period_);
  }
  if (list != nullptr) closedir(list);
  for (Tracked& one : tracked_) CloseAll(one);
}

SampledLevel LevelOf(pid_t tid, const std::vector<ThreadReading>& readings) {
  const ThreadReading& final = readings.back();
  SampledLevel level;
  level.tid = tid;
  level.policy = final.policy;
  level.nice = final.nice;
  level.rtPriority = final.rtPriority;
  level.placed = PlacedOf(final);
  level.run = final.run;
  level.wait = final.wait;
  level.turns = final.turns;
  level.migrations = final.migrations;
  level.involuntary = final.involuntary;
  for (const ThreadReading& reading : readings) {
    if (reading.policy == final.policy && reading.nice == final.nice &&
        reading.rtPriority == final.rtPriority) {
      level.runBeforeLevel = reading.run;
      break;
    }
  }
  const ThreadReading& first = readings.front();
  if (first.cpu >= 0) {
    level.onCpu.resize(
        std::max<std::size_t>(level.onCpu.size(), first.cpu + 1));
    level.onCpu[first.cpu] += first.run;
  }
  return level;
}

void AddIntervals(const BySample& bySample, const std::vector<double>& times,
                  RunSample& sample) {
  for (int k = 0; k + 1 < sample.samples; ++k) {
    PlacementInterval interval;
    interval.cpu.assign(WORKER_COUNT, -1);
    interval.seconds.assign(WORKER_COUNT, 0.0);
    bool any = false;
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      const ThreadReading* from = bySample[rank][k];
      const ThreadReading* to = bySample[rank][k + 1];
      if (from == nullptr || to == nullptr || to->cpu < 0) continue;
      const double ran = std::max(0.0, to->run - from->run);
      SampledLevel& level = sample.levels[rank];
      level.onCpu.resize(
          std::max<std::size_t>(level.onCpu.size(), to->cpu + 1));
      level.onCpu[to->cpu] += ran;
      // Runnable: it ran, or it waits to run.
      if (ran > 0 || to->state == 'R') {
        interval.cpu[rank] = to->cpu;
        interval.seconds[rank] = ran;
        any = true;
      }
    }
    if (!any) continue;
    sample.intervalSeconds.push_back(times[k + 1] - times[k]);
    sample.intervals.push_back(interval);
  }
}

namespace {

bool AtSetting(const ThreadReading& reading, const ThreadReading& final) {
  return reading.policy == final.policy && reading.nice == final.nice &&
         reading.rtPriority == final.rtPriority;
}

// A busy program's run time between two samples, -1 where either is not
// read.
double BusyBetween(const std::vector<double>& runs, int from, int to) {
  if (from < 0 || static_cast<int>(runs.size()) <= to || runs[from] < 0 ||
      runs[to] < 0) {
    return -1;
  }
  return std::max(0.0, runs[to] - runs[from]);
}

}  // namespace

void AddAllRanWindow(const BySample& bySample, const std::vector<double>& times,
                     const std::vector<std::vector<double>>& busyRuns,
                     BesideSample& beside) {
  const int samples = static_cast<int>(times.size());
  // Each worker's first sample at its final setting and its last sample.
  int from = -1, to = samples, end = -1;
  std::array<int, WORKER_COUNT> last{};
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const std::vector<const ThreadReading*>& by = bySample[rank];
    const ThreadReading* final = nullptr;
    for (int k = std::min(samples, static_cast<int>(by.size())) - 1;
         k >= 0 && final == nullptr; --k) {
      final = by[k];
    }
    if (final == nullptr) return;
    int first = -1;
    for (int k = 0; k <= final->sample; ++k) {
      if (by[k] != nullptr && AtSetting(*by[k], *final)) {
        first = k;
        break;
      }
    }
    last[rank] = final->sample;
    from = std::max(from, first);
    to = std::min(to, final->sample);
    end = std::max(end, final->sample);
  }
  int lastCount = 0;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    if (last[rank] != end) continue;
    beside.lastRank = ++lastCount == 1 ? rank : -1;
  }
  if (from >= 0 && to > from) {
    beside.allRan = times[to] - times[from];
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      beside.allRanLevels[rank] =
          std::max(0.0, bySample[rank][to]->run - bySample[rank][from]->run);
    }
    for (const std::vector<double>& runs : busyRuns) {
      beside.allRanBusy.push_back(BusyBetween(runs, from, to));
    }
  }
  // A worker that ended before another began leaves neither.
  if (from >= 0 && to >= from && to < end) {
    beside.endWait = times[end] - times[to];
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      beside.endProgram += std::max(
          0.0, bySample[rank][last[rank]]->run - bySample[rank][to]->run);
    }
    for (const std::vector<double>& runs : busyRuns) {
      beside.endBusy.push_back(BusyBetween(runs, to, end));
    }
  }
}

RunSample Sampler::Stop() {
  RunSample sample;
  if (!running_) return sample;
  // The child is reaped: its processors' counters before anything else.
  readings_.end = ReadProcessorTimes();
  stop_ = true;
  thread_.join();
  running_ = false;
  sample.taken = true;
  sample.period = period_;
  sample.samplerCpu = cpu_;
  sample.samples = static_cast<int>(times_.size());
  sample.failure = failure_;
  sample.beside = BesideOf();
  std::vector<pid_t> tids;
  std::vector<ThreadReading> last;
  std::vector<std::size_t> seen;
  for (std::size_t at = 0; at < tracked_.size(); ++at) {
    if (tracked_[at].readings.empty()) continue;
    tids.push_back(tracked_[at].tid);
    last.push_back(tracked_[at].readings.back());
    seen.push_back(at);
  }
  std::array<int, WORKER_COUNT> indexOfRank{};
  if (sample.failure.empty() &&
      !IdentifyWorkers(pid_, tids, last, indexOfRank, sample.failure)) {
    sample.failure = "the workers could not be told apart: " + sample.failure;
  }
  if (!sample.failure.empty()) return sample;
  BySample bySample;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const Tracked& one = tracked_[seen[indexOfRank[rank]]];
    sample.levels[rank] = LevelOf(one.tid, one.readings);
    bySample[rank].assign(sample.samples, nullptr);
    for (const ThreadReading& reading : one.readings) {
      bySample[rank][reading.sample] = &reading;
    }
  }
  AddIntervals(bySample, times_, sample);
  std::vector<std::vector<double>> busyRuns;
  for (const Busy& one : busy_) busyRuns.push_back(one.runs);
  AddAllRanWindow(bySample, times_, busyRuns, sample.beside);
  return sample;
}

namespace {

// A process's run time from its schedstat, -1 where not read.
double RunOf(const OwnedFd& schedstat) {
  char buffer[256];
  std::size_t length = 0;
  unsigned long long run = 0;
  if (!schedstat ||
      !ReadAgain(schedstat.get(), buffer, sizeof buffer, length) ||
      std::sscanf(buffer, "%llu", &run) != 1) {
    return -1;
  }
  return run / 1e9;
}

}  // namespace

void Sampler::WatchBeside(const std::vector<pid_t>& pids) {
  busy_.clear();
  for (const pid_t pid : pids) {
    Busy one;
    one.schedstat =
        OpenIn(AT_FDCWD, "/proc/" + std::to_string(pid) + "/schedstat");
    busy_.push_back(std::move(one));
  }
  beforeTime_ = MonotonicSeconds();
  for (Busy& one : busy_) one.before = RunOf(one.schedstat);
}

void Sampler::ReadBeside(int sample) {
  for (Busy& one : busy_) {
    one.runs.resize(static_cast<std::size_t>(sample) + 1, -1.0);
    one.runs[sample] = RunOf(one.schedstat);
  }
}

BesideSample Sampler::BesideOf() const {
  BesideSample beside;
  if (times_.size() < 2) return beside;
  // The window of the threads the program made.
  int from = static_cast<int>(times_.size()) - 1, to = 0;
  bool beforeFirst = false;  // a thread was made before the first sample
  for (const Tracked& one : tracked_) {
    if (one.readings.empty() || one.tid == pid_) continue;
    beforeFirst = beforeFirst || one.readings.front().sample == 0;
    from = std::min(from, std::max(0, one.readings.front().sample - 1));
    to = std::max(to, one.readings.back().sample);
  }
  if (to <= from) {
    from = 0;
    to = static_cast<int>(times_.size()) - 1;
  }
  // Then the window begins with the reading made before the run started,
  // where every busy program has one.
  bool fromBefore = beforeFirst && !busy_.empty();
  for (const Busy& one : busy_) fromBefore = fromBefore && one.before >= 0;
  beside.window = times_[to] - (fromBefore ? beforeTime_ : times_[from]);
  // Every thread but the main one was made within the window (or just
  // before the first sample, on a busy machine): all its time counts. The
  // main thread's counts from the window's start.
  for (const Tracked& one : tracked_) {
    double first = 0, last = -1;
    for (const ThreadReading& reading : one.readings) {
      if (reading.sample > to) break;
      if (one.tid == pid_ && reading.sample <= from) first = reading.run;
      last = reading.run;
    }
    if (last >= 0) beside.program += last - first;
  }
  for (const Busy& one : busy_) {
    const double start = fromBefore ? one.before
                         : static_cast<int>(one.runs.size()) > from
                             ? one.runs[from]
                             : -1.0;
    const bool read = static_cast<int>(one.runs.size()) > to && start >= 0 &&
                      one.runs[to] >= 0;
    beside.busy.push_back(read ? one.runs[to] - start : -1.0);
  }
  return beside;
}
