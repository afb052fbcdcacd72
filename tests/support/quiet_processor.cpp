// SPDX-License-Identifier: MIT
#include "quiet_processor.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>
#include <utility>

#include "read_file.h"

ProcessorTable ParseProcessorTimes(const std::string& text, double tick) {
  ProcessorTable table;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // "cpuN user nice system idle iowait irq softirq steal guest ...":
    // the guests' time is in user and nice already.
    // The line of them all, "cpu  ...", is no processor's.
    int cpu = -1, used = 0;
    if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 ||
        !std::isdigit(static_cast<unsigned char>(line[3])) ||
        std::sscanf(line.c_str(), "cpu%d%n", &cpu, &used) != 1) {
      continue;
    }
    std::istringstream fields(line.substr(used));
    double field[8] = {};
    int count = 0;
    while (count < 8 && fields >> field[count]) ++count;
    if (count < 4) continue;
    ProcessorTimes& times = table[cpu];
    times.busy = (field[0] + field[1] + field[2] + field[5] + field[6]) * tick;
    times.idle = (field[3] + field[4]) * tick;
    times.steal = field[7] * tick;
  }
  return table;
}

std::vector<int> ByIdleTime(const ProcessorTable& before,
                            const ProcessorTable& after,
                            const std::vector<int>& allowed) {
  std::vector<std::pair<double, int>> idle;
  for (const int cpu : allowed) {
    const auto from = before.find(cpu), to = after.find(cpu);
    if (from == before.end() || to == after.end()) continue;
    idle.push_back({-(to->second.idle - from->second.idle), cpu});
  }
  std::sort(idle.begin(), idle.end());
  std::vector<int> cpus;
  for (const auto& one : idle) cpus.push_back(one.second);
  return cpus;
}

OthersTook OthersBetween(const ProcessorTable& before,
                         const ProcessorTable& after,
                         const std::vector<int>& cpus, double ownSeconds,
                         double tick) {
  OthersTook took;
  double total = 0, taken = 0;
  for (const int cpu : cpus) {
    const auto from = before.find(cpu), to = after.find(cpu);
    if (from == before.end() || to == after.end()) return took;
    const ProcessorTimes& a = from->second;
    const ProcessorTimes& b = to->second;
    total += (b.busy - a.busy) + (b.idle - a.idle) + (b.steal - a.steal);
    taken += (b.busy - a.busy) + (b.steal - a.steal);
  }
  took.read = !cpus.empty();
  took.seconds = taken - ownSeconds;
  took.percent = total > 0 ? std::max(0.0, 100 * took.seconds / total) : 0;
  // Each counter is whole units at both readings: a unit either way.
  took.within = took.read &&
                took.seconds <= kOthersLimit / 100 * total + tick * cpus.size();
  return took;
}

std::string NotAloneReason(const std::vector<int>& cpus,
                           const OthersTook& took) {
  const bool one = cpus.size() == 1;
  const std::string named =
      (one ? "processor " : "processors ") + ProcessorList(cpus);
  if (!took.read) return named + " could not be watched in /proc/stat";
  if (took.within) return "";
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.1f", took.percent);
  return named + (one ? " was" : " were") +
         " not the test's alone: other tasks took " + percent + " % of " +
         (one ? "it" : "them");
}

std::string ProcessorList(const std::vector<int>& cpus) {
  std::string list;
  for (const int cpu : cpus) {
    list += (list.empty() ? "" : ",") + std::to_string(cpu);
  }
  return list;
}

std::vector<int> AllowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

namespace {

double Tick() { return 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK)); }

ProcessorTable ReadProcessorTimes() {
  return ParseProcessorTimes(ReadFile("/proc/stat"), Tick());
}

// This process's processor time and that of the children it has reaped.
double OwnSeconds() {
  double seconds = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage = {};
    getrusage(who, &usage);
    seconds += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
               usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  }
  return seconds;
}

}  // namespace

std::vector<int> QuietestProcessors(int count, std::string* busy) {
  const std::vector<int> allowed = AllowedProcessors();
  const ProcessorTable before = ReadProcessorTimes();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const ProcessorTable after = ReadProcessorTimes();
  std::vector<int> cpus = ByIdleTime(before, after, allowed);
  // Those /proc/stat did not show, last.
  for (const int cpu : allowed) {
    if (std::find(cpus.begin(), cpus.end(), cpu) == cpus.end()) {
      cpus.push_back(cpu);
    }
  }
  if (static_cast<int>(cpus.size()) > count) cpus.resize(count);
  if (busy != nullptr) {
    *busy = NotAloneReason(cpus, OthersBetween(before, after, cpus, 0, Tick()));
  }
  return cpus;
}

ProcessorWatch::ProcessorWatch(std::vector<int> cpus)
    : cpus_(std::move(cpus)),
      before_(ReadProcessorTimes()),
      ownBefore_(OwnSeconds()) {}

std::string ProcessorWatch::NotAlone() const {
  const double own = OwnSeconds() - ownBefore_;
  return NotAloneReason(
      cpus_, OthersBetween(before_, ReadProcessorTimes(), cpus_, own, Tick()));
}
