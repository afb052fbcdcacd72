// SPDX-License-Identifier: MIT
#include "setup/setups.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include "app/priority_classes.h"
#include "io/bounded_read.h"
#include "model/linux_policies.h"
#include "platform/linux_scheduling.h"

namespace {

// The lab's own policy by its word; one the table lacks is shown as the
// default one.
const char* PolicyWord(int policy) {
  const LinuxPolicy* known = PolicyOfValue(policy);
  return known ? known->word : kLinuxPolicies[0].word;
}

// Why the lab, as it runs now, may not take the set-up, or "". The kernel
// has the last word: a child that cannot take it says so too.
std::string WhyNot(const Setup& setup, const ProcessScheduling& facts) {
  if (setup.nice < facts.bestNice) {
    return "nice " + std::to_string(setup.nice) +
           " is below the lowest this process may take (" +
           std::to_string(facts.bestNice) +
           "): that needs CAP_SYS_NICE or a higher RLIMIT_NICE";
  }
  if (setup.setPolicy &&
      PolicyOfValue(setup.policy)->kind == PolicyKind::kRealtime &&
      !facts.sysNice &&
      facts.realtimeLimit < static_cast<rlim_t>(kRealtimePriorityLeast)) {
    return "policy " + setup.policyName +
           " needs CAP_SYS_NICE or an RLIMIT_RTPRIO of at least " +
           std::to_string(kRealtimePriorityLeast);
  }
  return "";
}

// Why the lab may not run under the autogroup setting asked for, or "".
std::string WhyNotAutogroup(int asked, int found, bool root) {
  if (asked < 0 || asked == found) return "";
  if (found < 0) {
    return "this kernel has no kernel.sched_autogroup_enabled to set";
  }
  if (!root) {
    return std::string("kernel.sched_autogroup_enabled is ") +
           (found ? "1" : "0") +
           " and only root may change it: the lab runs under what it found";
  }
  return "";
}

}  // namespace

int AutogroupNow() {
  const FileText read =
      ReadRegularFile(AT_FDCWD, "/proc/sys/kernel/sched_autogroup_enabled", 64);
  if (read.outcome != FileRead::kRead || read.text.empty()) return -1;
  if (read.text[0] == '0') return 0;
  if (read.text[0] == '1') return 1;
  return -1;
}

std::string BesideNamePart(const BesideEntry& beside, int autogroup) {
  std::string part;
  if (beside.count > 0) {
    part = "-beside" + std::to_string(beside.count);
    if (beside.session) part += "s";
    if (beside.nice != 0) part += "n" + std::to_string(beside.nice);
    if (beside.weight != 0) part += "g" + std::to_string(beside.weight);
  }
  if (autogroup >= 0) part += autogroup ? "-autogroup-on" : "-autogroup-off";
  return part;
}

std::string CpuListText(const std::vector<int>& cpus) {
  std::string list;
  for (std::size_t at = 0; at < cpus.size();) {
    std::size_t end = at;
    while (end + 1 < cpus.size() && cpus[end + 1] == cpus[end] + 1) ++end;
    if (!list.empty()) list += ",";
    list += std::to_string(cpus[at]);
    if (end > at) list += "-" + std::to_string(cpus[end]);
    at = end + 1;
  }
  return list;
}

std::string Setup::CpuList() const {
  return cpus.empty() ? "-" : CpuListText(cpus);
}

std::string Setup::ClassName() const {
  const char* name = PriorityClassName(PriorityClassOfScheduling(policy, nice));
  return name != nullptr ? name : "";
}

std::string Setup::Name() const {
  return "p" + std::to_string(processors) + "-nice" + std::to_string(nice) +
         "-" + policyName + "-" + account.fileName +
         BesideNamePart(beside, autogroup);
}

std::string Setup::Description() const {
  return "processors " + std::to_string(processors) + " (" + CpuList() +
         "), nice " + std::to_string(nice) + ", policy " + policyName +
         (setPolicy ? "" : " (own)") + ", account " + account.fileName +
         BesideDescription();
}

std::string Setup::BesideDescription() const {
  std::string text;
  if (beside.count > 0) text += ", beside " + BesideText(beside);
  if (autogroup >= 0) text += autogroup ? ", autogroup on" : ", autogroup off";
  return text;
}

std::vector<int> OwnProcessors() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

std::vector<Setup> ExpandSetups(const LabOptions& options,
                                const std::vector<int>& ownCpus,
                                const std::vector<Account>& accounts) {
  const ProcessScheduling facts = ReadProcessScheduling();
  std::vector<std::string> policies = options.policies;
  const bool setPolicy = !policies.empty();
  if (!setPolicy) policies.push_back(PolicyWord(facts.policy));

  // "all" may be one of the counts asked for as well.
  std::vector<int> counts;
  for (int count : options.processors) {
    if (count == 0) count = static_cast<int>(ownCpus.size());
    bool seen = false;
    for (int have : counts) seen = seen || have == count;
    if (!seen) counts.push_back(count);
  }

  // -1 in the list: under the setting as found.
  std::vector<int> autogroups = options.autogroups;
  if (autogroups.empty()) autogroups.push_back(-1);
  const int autogroupFound = AutogroupNow();
  const bool root = geteuid() == 0;

  std::vector<Setup> setups;
  for (const int count : counts) {
    for (const int nice : options.nices) {
      for (const std::string& policy : policies) {
        for (const Account& account : accounts) {
          for (const BesideEntry& beside : options.beside) {
            for (const int autogroup : autogroups) {
              Setup setup;
              setup.processors = count;
              const std::size_t have = ownCpus.size();
              const std::size_t take =
                  static_cast<std::size_t>(count) < have ? count : have;
              setup.cpus.assign(ownCpus.begin(), ownCpus.begin() + take);
              setup.nice = nice;
              setup.policyName = policy;
              setup.policy = PolicyOfWord(policy)->value;
              setup.setPolicy = setPolicy;
              setup.account = account;
              setup.beside = beside;
              setup.autogroup = autogroup;
              if (static_cast<std::size_t>(count) > have) {
                setup.skipped = "the lab may run on only " +
                                std::to_string(have) + " processors, not " +
                                std::to_string(count);
                setup.cpus.clear();
              } else {
                setup.skipped = WhyNot(setup, facts);
              }
              if (setup.skipped.empty()) {
                setup.skipped =
                    WhyNotAutogroup(autogroup, autogroupFound, root);
              }
              setups.push_back(setup);
            }
          }
        }
      }
    }
  }
  return setups;
}
