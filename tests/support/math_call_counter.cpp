// SPDX-License-Identifier: MIT
// Preloaded into a process, counts its calls of log, exp and log10 and
// writes the counts to the file named by MATH_CALL_COUNT_FILE at exit.
//
// Each thread counts on its own and adds its counts once, as it ends, so that
// counting does not make the threads contend.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>

namespace {

std::atomic<unsigned long long> LogCalls, ExpCalls, Log10Calls;

struct ThreadCounts {
  unsigned long long log = 0, exp = 0, log10 = 0;
  ~ThreadCounts() {
    LogCalls += log;
    ExpCalls += exp;
    Log10Calls += log10;
  }
};

thread_local ThreadCounts Counts;

template <typename Function>
Function Real(const char* name) {
  static_assert(sizeof(Function) == sizeof(void*), "function pointer");
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using MathFunction = double (*)(double);

__attribute__((destructor)) void WriteCounts() {
  // The main thread's own counts; zeroed so that they are added only once.
  LogCalls += Counts.log;
  ExpCalls += Counts.exp;
  Log10Calls += Counts.log10;
  Counts = ThreadCounts{};
  const char* path = getenv("MATH_CALL_COUNT_FILE");
  if (path == nullptr) return;
  FILE* out = fopen(path, "w");
  if (out == nullptr) return;
  fprintf(out, "log %llu\nexp %llu\nlog10 %llu\n", LogCalls.load(),
          ExpCalls.load(), Log10Calls.load());
  fclose(out);
}

}  // namespace

extern "C" double log(double x) {
  static const MathFunction real = Real<MathFunction>("log");
  ++Counts.log;
  return real(x);
}

extern "C" double exp(double x) {
  static const MathFunction real = Real<MathFunction>("exp");
  ++Counts.exp;
  return real(x);
}

extern "C" double log10(double x) {
  static const MathFunction real = Real<MathFunction>("log10");
  ++Counts.log10;
  return real(x);
}
