// SPDX-License-Identifier: MIT
// Runs a program as a user would and gives back what it wrote and its status.
#ifndef PRIORITY_TRACE_TESTS_SUBPROCESS_H
#define PRIORITY_TRACE_TESTS_SUBPROCESS_H

#include <string>
#include <vector>

struct RunOptions {
  std::vector<std::string> environment;  // NAME=VALUE, over our own
  std::string stdinPath;   // read standard input from here (else /dev/null)
  std::string stdoutPath;  // write standard output here instead of capturing
  bool closeStdout = false;
};

struct RunResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

RunResult RunProgram(const std::vector<std::string>& argv,
                     const RunOptions& options = {});

// Options without the sanitizers' leak check, for a program run where it
// cannot work: it needs a thread of its own at exit (an account allowed no
// more threads), and ptrace not to be in use.
RunOptions WithoutLeakCheck(RunOptions options = {});

// Options for a program run under strace.
RunOptions UnderStrace(RunOptions options = {});

#endif
