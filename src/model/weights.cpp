// SPDX-License-Identifier: MIT
#include "model/weights.h"

namespace {

constexpr long kNiceWeights[kNiceLeastUrgent - kNiceMostUrgent + 1] = {
    88761, 71755, 56483, 46273, 36291, 29154, 23254, 18705, 14949, 11916,
    9548,  7620,  6100,  4904,  3906,  3121,  2501,  1991,  1586,  1277,
    1024,  820,   655,   526,   423,   335,   272,   215,   172,   137,
    110,   87,    70,    56,    45,    36,    29,    23,    18,    15,
};

}  // namespace

long NiceWeight(int nice) {
  if (nice < kNiceMostUrgent) nice = kNiceMostUrgent;
  if (nice > kNiceLeastUrgent) nice = kNiceLeastUrgent;
  return kNiceWeights[nice - kNiceMostUrgent];
}

std::vector<double> SharesOf(const std::vector<long>& weights) {
  long total = 0;
  for (long weight : weights) total += weight > 0 ? weight : 0;
  std::vector<double> shares;
  for (long weight : weights) {
    shares.push_back(weight > 0 && total > 0 ? 100.0 * weight / total : -1);
  }
  return shares;
}

long GroupWeightOfCpuWeight(long cpuWeight) {
  if (cpuWeight < 1) cpuWeight = 1;
  if (cpuWeight > 10000) cpuWeight = 10000;
  // Rounded to the closest, as the kernel does.
  return (cpuWeight * kGroupWeightDefault + 50) / 100;
}

long GroupWeightOfCpuShares(long cpuShares) {
  if (cpuShares < 2) return 2;
  if (cpuShares > 262144) return 262144;
  return cpuShares;
}

long GroupWeightOfAutogroupNice(int nice) { return NiceWeight(nice); }
