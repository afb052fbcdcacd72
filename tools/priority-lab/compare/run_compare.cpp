// SPDX-License-Identifier: MIT
#include "compare/run_compare.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "compare/read_runs.h"
#include "export/comparison.h"
#include "io/write_all.h"
#include "report/escape.h"

namespace {

// Opens the figure as the shell's > would, but refuses either runs.tsv.
int OpenFigure(const std::string& path, const LabRuns& a, const LabRuns& b) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "priority-lab: %s: %s\n", EscapeText(path).c_str(),
                 std::strerror(errno));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    std::fprintf(stderr, "priority-lab: %s: %s\n", EscapeText(path).c_str(),
                 std::strerror(errno));
    close(fd);
    return -1;
  }
  for (const LabRuns* lab : {&a, &b}) {
    if (st.st_dev == lab->device && st.st_ino == lab->inode) {
      std::fprintf(stderr, "priority-lab: %s: is %s/runs.tsv, an input\n",
                   EscapeText(path).c_str(), EscapeText(lab->dir).c_str());
      close(fd);
      return -1;
    }
  }
  if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    std::fprintf(stderr, "priority-lab: %s: %s\n", EscapeText(path).c_str(),
                 std::strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int RunCompare(const std::string& dirA, const std::string& dirB,
               const std::string& figure) {
  LabRuns a, b;
  std::string error;
  if (!ReadLabRuns(dirA, a, error) || !ReadLabRuns(dirB, b, error)) {
    std::fprintf(stderr, "priority-lab: %s\n", error.c_str());
    return 1;
  }
  // A lab stopped before its first run has a header alone: nothing of it
  // pairs with anything, whatever the other holds.
  bool empty = false;
  for (const LabRuns* lab : {&a, &b}) {
    if (!lab->setups.empty()) continue;
    std::fprintf(stderr,
                 "priority-lab: %s has no runs: its runs.tsv is a header "
                 "alone\n",
                 EscapeText(lab->dir).c_str());
    empty = true;
  }
  if (empty) return 1;
  bool eachWithEach = false;
  const std::vector<SetupPair> pairs = PairSetups(a, b, eachWithEach);
  if (pairs.empty()) {
    std::fprintf(stderr,
                 "priority-lab: %s and %s have no set-up in both, and too "
                 "many to compare each with each\n",
                 EscapeText(dirA).c_str(), EscapeText(dirB).c_str());
    return 1;
  }
  bool ok = true;
  if (!figure.empty()) {
    const int fd = OpenFigure(figure, a, b);
    if (fd < 0) return 1;
    ok = WriteAll(fd, CompareSvg(a, b, pairs));
    if (!ok) {
      std::fprintf(stderr, "priority-lab: %s: %s\n", EscapeText(figure).c_str(),
                   std::strerror(errno));
    }
    if (close(fd) != 0 && ok) {
      std::fprintf(stderr, "priority-lab: %s: %s\n", EscapeText(figure).c_str(),
                   std::strerror(errno));
      ok = false;
    }
  }
  std::fputs(CompareText(a, b, pairs, eachWithEach).c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "priority-lab: write error: %s\n",
                 std::strerror(errno));
    ok = false;
  }
  return ok ? 0 : 1;
}
