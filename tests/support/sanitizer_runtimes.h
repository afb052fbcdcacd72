// SPDX-License-Identifier: MIT
// The sanitizer's runtime to preload before a library of the tests'.
#ifndef PRIORITY_TRACE_TESTS_SANITIZER_RUNTIMES_H
#define PRIORITY_TRACE_TESTS_SANITIZER_RUNTIMES_H

#include <fstream>
#include <string>

// Built with AddressSanitizer, a program insists that the sanitizer's
// runtime comes first among the libraries it loads, before one preloaded.
// A test shares the program's build, so it finds that runtime in itself:
// "" or the runtime's path and a colon, to go first in LD_PRELOAD.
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

#endif
