// Running a command as an ordinary account, from a test that runs as root.
#ifndef PRIORITY_TRACE_TESTS_PRIVILEGE_H
#define PRIORITY_TRACE_TESTS_PRIVILEGE_H

#include <unistd.h>

#include <string>
#include <vector>

// The command as the user nobody: no capabilities, RLIMIT_NICE 0.
inline std::vector<std::string> AsOrdinaryAccount(
    std::vector<std::string> command) {
  std::vector<std::string> wrapped = {
      "prlimit",       "--nice=0",       "setpriv",         "--reuid=65534",
      "--regid=65534", "--clear-groups", "--inh-caps=-all", "--"};
  wrapped.insert(wrapped.end(), command.begin(), command.end());
  return wrapped;
}

inline bool RunningAsRoot() { return geteuid() == 0; }

#endif
