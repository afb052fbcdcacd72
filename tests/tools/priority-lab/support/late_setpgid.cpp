// SPDX-License-Identifier: MIT
// Preloaded into priority-lab: its setpgid of a child it forked fails as the
// kernel fails it once the child has executed (EACCES), as though the child
// always won that race; a process's setpgid of itself goes through. Whether
// a run leads a group of its own then rests on the child alone.
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int setpgid(pid_t pid, pid_t pgid) {
  if (pid != 0 && pid != getpid()) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(syscall(SYS_setpgid, pid, pgid));
}
