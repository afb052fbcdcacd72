// SPDX-License-Identifier: MIT
#include "setup/machine.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "io/bounded_read.h"
#include "text/fields.h"
#include "text/whole_number.h"

namespace {

std::string Under(const std::string& root, const std::string& path) {
  if (root.empty() || root == "/") return path;
  return (root.back() == '/' ? root.substr(0, root.size() - 1) : root) + path;
}

// A file's text (its first most bytes), "" where it cannot be read.
std::string Text(const std::string& path, std::size_t most = 4096) {
  FileText read = ReadRegularFile(AT_FDCWD, path, most);
  if (read.outcome != FileRead::kRead && read.outcome != FileRead::kTooLong) {
    return "";
  }
  return std::move(read.text);
}

// Its first line, without the spaces around it.
std::string FirstLine(const std::string& path) {
  std::string text = Text(path);
  text = text.substr(0, text.find('\n'));
  const std::size_t from = text.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  return text.substr(from, text.find_last_not_of(" \t") + 1 - from);
}

// Whether a "flags" line of cpuinfo holds the word: 1 or 0, -1 where there is
// no such line.
int FlagsHold(const std::string& cpuinfo, const std::string& word) {
  std::istringstream in(cpuinfo);
  int found = -1;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 5, "flags") != 0) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos ||
        line.find_first_not_of(" \t", 5) != colon) {
      continue;
    }
    std::istringstream words(line.substr(colon + 1));
    found = 0;
    for (std::string one; words >> one;) {
      if (one == word) return 1;
    }
  }
  return found;
}

}  // namespace

int CountOfCpuList(const std::string& list) {
  if (list.empty()) return -1;
  int count = 0;
  for (const std::string& part : SplitFields(list, ',')) {
    const std::size_t dash = part.find('-');
    int low = 0, high = 0;
    if (!ParseWhole(part.substr(0, dash), 0, 1 << 19, low)) return -1;
    high = low;
    if (dash != std::string::npos &&
        !ParseWhole(part.substr(dash + 1), low, 1 << 19, high)) {
      return -1;
    }
    count += high - low + 1;
  }
  return count;
}

LoadReading ReadLoad(const std::string& root) {
  LoadReading load;
  std::istringstream in(Text(Under(root, "/proc/loadavg")));
  load.read = static_cast<bool>(in >> load.one >> load.five >> load.fifteen) &&
              load.one >= 0 && load.five >= 0 && load.fifteen >= 0;
  if (!load.read) load = LoadReading();
  return load;
}

MachineFacts ReadMachine(const std::string& root,
                         const std::vector<int>& cpus) {
  MachineFacts facts;
  facts.isVirtual =
      FlagsHold(Text(Under(root, "/proc/cpuinfo"), 1u << 20), "hypervisor");
  facts.sysVendor = FirstLine(Under(root, "/sys/class/dmi/id/sys_vendor"));
  facts.productName = FirstLine(Under(root, "/sys/class/dmi/id/product_name"));
  if (facts.isVirtual == 1) {
    facts.hypervisor =
        !facts.sysVendor.empty() ? facts.sysVendor : facts.productName;
    // A Xen guest without DMI says it here.
    if (facts.hypervisor.empty()) {
      facts.hypervisor = FirstLine(Under(root, "/sys/hypervisor/type"));
    }
  }
  facts.online = std::max(
      0,
      CountOfCpuList(FirstLine(Under(root, "/sys/devices/system/cpu/online"))));
  for (const int cpu : cpus) {
    ProcessorFacts one;
    one.cpu = cpu;
    const std::string base =
        Under(root, "/sys/devices/system/cpu/cpu" + std::to_string(cpu));
    one.siblings = FirstLine(base + "/topology/thread_siblings_list");
    struct stat folder;
    one.cpufreq = stat((base + "/cpufreq").c_str(), &folder) == 0 &&
                  S_ISDIR(folder.st_mode);
    if (one.cpufreq) {
      one.governor = FirstLine(base + "/cpufreq/scaling_governor");
      std::int64_t khz = 0;
      if (ParseWhole(FirstLine(base + "/cpufreq/scaling_cur_freq"),
                     WholeSyntax{}, khz)) {
        one.currentKhz = khz;
      }
    }
    facts.processors.push_back(one);
  }
  return facts;
}
