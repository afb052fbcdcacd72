// SPDX-License-Identifier: MIT
#include "setup/setups.h"

#include <sched.h>

#include "app/priority_classes.h"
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

}  // namespace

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
         "-" + policyName + "-" + account.fileName;
}

std::string Setup::Description() const {
  return "processors " + std::to_string(processors) + " (" + CpuList() +
         "), nice " + std::to_string(nice) + ", policy " + policyName +
         (setPolicy ? "" : " (own)") + ", account " + account.fileName;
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

  std::vector<Setup> setups;
  for (const int count : counts) {
    for (const int nice : options.nices) {
      for (const std::string& policy : policies) {
        for (const Account& account : accounts) {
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
          if (static_cast<std::size_t>(count) > have) {
            setup.skipped = "the lab may run on only " + std::to_string(have) +
                            " processors, not " + std::to_string(count);
            setup.cpus.clear();
          } else {
            setup.skipped = WhyNot(setup, facts);
          }
          setups.push_back(setup);
        }
      }
    }
  }
  return setups;
}
