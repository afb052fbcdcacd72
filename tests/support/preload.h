// SPDX-License-Identifier: MIT
// What LD_PRELOAD must name before a library of the tests' own.
#ifndef PRIORITY_TRACE_TESTS_PRELOAD_H
#define PRIORITY_TRACE_TESTS_PRELOAD_H

#include <fstream>
#include <string>

// Built with AddressSanitizer, a program insists that the sanitizer's
// runtime comes first among the libraries it loads, before one preloaded.
// A test shares the program's build, so it finds that runtime in itself:
// "" or the runtimes' paths, each followed by ':'.
inline std::string SanitizerRuntimes() {
  std::ifstream maps("/proc/self/maps");
  std::string line, runtimes;
  while (std::getline(maps, line)) {
    const std::size_t path = line.find('/');
    if (path == std::string::npos ||
        line.find("/libasan.so") == std::string::npos)
      continue;
    const std::string library = line.substr(path);
    if (runtimes.find(library) == std::string::npos) runtimes += library + ":";
  }
  return runtimes;
}

// LD_PRELOAD=, naming library after the sanitizer's runtimes.
inline std::string Preloading(const std::string& library) {
  return "LD_PRELOAD=" + SanitizerRuntimes() + library;
}

#endif
