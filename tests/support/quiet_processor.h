// SPDX-License-Identifier: MIT
// A processor to itself for a test that measures shares of one: the idlest
// of those the test may use, and afterwards how much of it other tasks took
// meanwhile, from the kernel's time of each processor in /proc/stat. A test
// whose processor was not its alone skips saying so: its shares are then
// the machine's, not the program's.
#ifndef PRIORITY_TRACE_TESTS_QUIET_PROCESSOR_H
#define PRIORITY_TRACE_TESTS_QUIET_PROCESSOR_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// One processor's time since boot, in seconds.
struct ProcessorTimes {
  double busy = 0;   // user, nice, system, irq and softirq
  double idle = 0;   // idle and iowait
  double steal = 0;  // the hypervisor gave to other guests
};

using ProcessorTable = std::map<int, ProcessorTimes>;

// The "cpuN" lines of a /proc/stat text; tick is the seconds of its unit.
ProcessorTable ParseProcessorTimes(const std::string& text, double tick);

// The allowed processors found in both readings, the most idle between
// them first, the lower number first among equals.
std::vector<int> ByIdleTime(const ProcessorTable& before,
                            const ProcessorTable& after,
                            const std::vector<int>& allowed);

// Other tasks may take this much of a test's processors, in per cent of
// their time, beyond a unit of each one's counters (whole hundredths of a
// second, read at either end).
inline constexpr double kOthersLimit = 2.0;

// What other tasks took of some processors between two readings: their
// busy and stolen time less the test's own.
struct OthersTook {
  bool read = false;   // every processor is in both readings
  double seconds = 0;  // may be below 0 where the test ran elsewhere too
  double percent = 0;  // of the processors' time, 0 at least
  bool within = false;
};

OthersTook OthersBetween(const ProcessorTable& before,
                         const ProcessorTable& after,
                         const std::vector<int>& cpus, double ownSeconds,
                         double tick);

// "" where they were within the limit, else why the test skips:
// "processor 6 was not the test's alone: other tasks took 48.2 % of it".
std::string NotAloneReason(const std::vector<int>& cpus,
                           const OthersTook& took);

// "3,5,6", as taskset reads them.
std::string ProcessorList(const std::vector<int>& cpus);

// The processors this process may use.
std::vector<int> AllowedProcessors();

// count of them, the idlest over a fifth of a second first; fewer where
// the test may use fewer. busy, where given, says whether other tasks took
// more of them meanwhile than a test may share them with (NotAloneReason).
std::vector<int> QuietestProcessors(int count, std::string* busy = nullptr);

// Watches processors from its making: the kernel's time of each, and the
// test's own (its process and the children it has reaped).
class ProcessorWatch {
 public:
  explicit ProcessorWatch(std::vector<int> cpus);
  // After the measured part, its children reaped: NotAloneReason of it.
  std::string NotAlone() const;

 private:
  std::vector<int> cpus_;
  ProcessorTable before_;
  double ownBefore_ = 0;
};

// Measures on the quietest count processors, and again, up to three times
// in all, while a time that began on idle ones did not have them to itself
// (one that began on busy ones would fare no better): "" where the last
// had, else why not. Every time measures, for the checks that hold however
// busy the machine.
template <typename Measure>
std::string MeasureAlone(int count, Measure measure) {
  std::string why;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string busy;
    const std::vector<int> cpus = QuietestProcessors(count, &busy);
    const ProcessorWatch watch(cpus);
    measure(cpus);
    why = watch.NotAlone();
    if (why.empty() || !busy.empty()) break;
    if (attempt < 2) std::printf("%s: measuring again\n", why.c_str());
  }
  return why;
}

#endif
