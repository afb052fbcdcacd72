// SPDX-License-Identifier: MIT
// A piece of a test run in a child process of its own, with its standard
// streams where the test puts them: what it writes there, and how it ends,
// are seen apart from the test's own streams.
#ifndef PRIORITY_TRACE_TESTS_FORKED_H
#define PRIORITY_TRACE_TESTS_FORKED_H

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

struct Forked {
  int exitCode = -1;  // body's result, or -1 where it did not exit normally
  std::string err;    // what it wrote on standard error, where that was ours
};

// Runs body in a child whose standard output is out and whose standard
// error is err, each as given when not -1 (else /dev/null, and a pipe read
// here). The child ends with body's result at once, without this process's
// exit handlers.
inline Forked RunForked(const std::function<int()>& body, int out = -1,
                        int err = -1) {
  Forked forked;
  int pipeFds[2] = {-1, -1};
  if (err < 0 && pipe2(pipeFds, O_CLOEXEC) != 0) return forked;
  // Nothing of the test's own output left in a buffer for the child to
  // write where its streams go.
  fflush(stdout);
  fflush(stderr);
  const pid_t child = fork();
  if (child < 0) {
    if (err < 0) {
      close(pipeFds[0]);
      close(pipeFds[1]);
    }
    return forked;
  }
  if (child == 0) {
    const int nul = open("/dev/null", O_WRONLY);
    dup2(out >= 0 ? out : nul, STDOUT_FILENO);
    dup2(err >= 0 ? err : pipeFds[1], STDERR_FILENO);
    _exit(body());
  }
  if (err < 0) {
    close(pipeFds[1]);
    char block[4096];
    for (ssize_t got; (got = read(pipeFds[0], block, sizeof block)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      forked.err.append(block, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) forked.exitCode = WEXITSTATUS(status);
  return forked;
}

#endif
