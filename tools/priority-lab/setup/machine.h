// SPDX-License-Identifier: MIT
// What the machine is, as far as it disturbs a measurement: virtual or not
// and whose, the set-up processors' SMT siblings and frequency, the load,
// read under a root folder ("/" on the machine itself, a fixture tree in the
// tests).
#ifndef PRIORITY_LAB_SETUP_MACHINE_H
#define PRIORITY_LAB_SETUP_MACHINE_H

#include <string>
#include <vector>

// /proc/loadavg's three averages; read false where it could not be.
struct LoadReading {
  bool read = false;
  double one = 0, five = 0, fifteen = 0;
};

struct ProcessorFacts {
  int cpu = -1;
  std::string siblings;  // thread_siblings_list, "" where not readable
  bool cpufreq = false;  // cpufreq/ exists for it
  std::string governor;  // "" where not readable
  long long currentKhz = -1;
};

// The virtual machine's name: where cpuinfo's flags hold "hypervisor", DMI's
// vendor (or product where the vendor cannot be read, or
// /sys/hypervisor/type where neither can).
struct MachineFacts {
  int isVirtual = -1;  // 1 or 0 by cpuinfo's flags, -1 where it has none
  std::string hypervisor, sysVendor, productName;  // "" where not known
  int online = 0;  // processors online, by its list (0 where not readable)
  std::vector<ProcessorFacts> processors;
};

// root's path as a prefix: "/" and "" name the machine itself.
MachineFacts ReadMachine(const std::string& root, const std::vector<int>& cpus);
LoadReading ReadLoad(const std::string& root);

// The count of a processor list as the kernel writes it, "0-3,8,10-11"; -1
// where it is not one.
int CountOfCpuList(const std::string& list);

#endif
