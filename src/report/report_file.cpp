// SPDX-License-Identifier: MIT
#include "report/report_file.h"

#include <errno.h>
#include <unistd.h>

// Read, not mapped: a mapped file that another account cuts short while it
// is read would end the reader by SIGBUS.
bool ReadReportFrom(int fd, Report& report, ParseError& error, int& failure) {
  failure = 0;
  const ReportSource source = [&](char* data, std::size_t size) -> long {
    for (;;) {
      const ssize_t got = read(fd, data, size);
      if (got >= 0) return static_cast<long>(got);
      if (errno == EINTR) continue;
      failure = errno;
      return -1;
    }
  };
  const bool parsed = ParseReport(source, report, error);
  return parsed && failure == 0;
}
