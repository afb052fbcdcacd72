// SPDX-License-Identifier: MIT
#include "stats/two_groups.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

double FisherExactP(std::int64_t kB, std::int64_t nB, std::int64_t kA,
                    std::int64_t nA) {
  if (nB <= 0 || nA <= 0 || kB < 0 || kA < 0 || kB > nB || kA > nA) return 1;
  // x of the k successes in B's nB, of the k among n in all: hypergeometric.
  // Its terms from one to the next by their ratio, relative to the
  // likeliest, so that the whole support costs no more than a pass (a call
  // of the distribution's pdf per term took seconds at 10000 runs).
  const double k = static_cast<double>(kB + kA);
  const double n = static_cast<double>(nB + nA);
  const double inB = static_cast<double>(nB);
  const std::int64_t least = std::max<std::int64_t>(0, kB + kA - nA);
  const std::int64_t most = std::min<std::int64_t>(nB, kB + kA);
  // P(x + 1) / P(x).
  const auto up = [&](double x) {
    return (k - x) * (inB - x) / ((x + 1) * (n - k - inB + x + 1));
  };
  const std::int64_t mode = std::clamp<std::int64_t>(
      static_cast<std::int64_t>(std::floor((k + 1) * (inB + 1) / (n + 2))),
      least, most);
  std::vector<double> terms(static_cast<std::size_t>(most - least + 1), 0);
  terms[static_cast<std::size_t>(mode - least)] = 1;
  for (std::int64_t x = mode; x < most; ++x) {
    terms[static_cast<std::size_t>(x + 1 - least)] =
        terms[static_cast<std::size_t>(x - least)] * up(static_cast<double>(x));
  }
  for (std::int64_t x = mode; x > least; --x) {
    terms[static_cast<std::size_t>(x - 1 - least)] =
        terms[static_cast<std::size_t>(x - least)] /
        up(static_cast<double>(x - 1));
  }
  double total = 0;
  for (double term : terms) total += term;
  // Tables as likely as the one seen, within a relative 1e-7, count: R's
  // fisher.test does so, lest rounding part equal terms.
  const double bound = terms[static_cast<std::size_t>(kB - least)] * (1 + 1e-7);
  double tail = 0;
  for (double term : terms) {
    if (term <= bound) tail += term;
  }
  return std::min(1.0, tail / total);
}

Interval NewcombeDifference(std::int64_t kB, std::int64_t nB, std::int64_t kA,
                            std::int64_t nA, double confidence) {
  Interval interval;
  const Interval b = WilsonInterval(kB, nB, confidence);
  const Interval a = WilsonInterval(kA, nA, confidence);
  if (b.coverage == 0 || a.coverage == 0) return interval;
  const double pB = static_cast<double>(kB) / static_cast<double>(nB);
  const double pA = static_cast<double>(kA) / static_cast<double>(nA);
  const double d = pB - pA;
  interval.low = std::max(-1.0, d - std::hypot(pB - b.low, a.high - pA));
  interval.high = std::min(1.0, d + std::hypot(b.high - pB, pA - a.low));
  interval.coverage = confidence;
  interval.reached = true;
  return interval;
}

std::vector<double> HolmAdjusted(const std::vector<double>& p) {
  const std::size_t m = p.size();
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return p[x] < p[y]; });
  std::vector<double> adjusted(m, 1);
  double floor = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const double scaled = static_cast<double>(m - i) * p[order[i]];
    floor = std::max(floor, std::min(1.0, scaled));
    adjusted[order[i]] = floor;
  }
  return adjusted;
}
