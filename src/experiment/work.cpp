// SPDX-License-Identifier: MIT
#include <math.h>

#include "experiment/experiment.h"

void DoWorkSlice(void) {
  // Read through volatile so that the compiler can neither fold log(1024.0)
  // nor drop calls whose results go unused. Both live on this thread's own
  // stack: a shared sink would bounce one cache line between the cores.
  volatile double input = WORK_INPUT;
  volatile double sink;
  for (int pass = 0; pass < WORK_PASSES; ++pass) {
    sink = log(input);
    // exp(1024.0) overflows to infinity with a range error nobody looks at.
    sink = log10(exp(input));
  }
  (void)sink;
}
