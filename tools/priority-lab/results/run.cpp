// SPDX-License-Identifier: MIT
#include "results/run.h"

#include <cstdio>

std::string SamplingText(const RunSample& sample) {
  if (!sample.taken) return "not sampled";
  char text[96];
  if (sample.samplerCpu >= 0) {
    std::snprintf(text, sizeof text, "every %.0f ms on cpu %d",
                  sample.period * 1000, sample.samplerCpu);
  } else {
    std::snprintf(text, sizeof text,
                  "every %.0f ms sharing the run's processors",
                  sample.period * 1000);
  }
  return text;
}
