// SPDX-License-Identifier: MIT
// libFuzzer entry: any bytes from a file, compressed or not, are either a
// report or a fault said in words: the report's line, or what is wrong with
// its compression.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "report/report_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const int fd = memfd_create("report", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0 ||
      pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    __builtin_trap();
  }
  Report report;
  const ReportFileRead read = ReadReportFrom(fd, report);
  if (read.read) {
    std::int64_t total = 0;
    for (std::int64_t count : report.tallies) total += count;
    if (total != static_cast<std::int64_t>(report.entries.size()))
      __builtin_trap();
  } else if (read.failure != 0 || ReportReadFault(read).size() < 3 ||
             (read.damaged.empty() &&
              (read.error.line == 0 || read.error.message.empty()))) {
    __builtin_trap();
  }
  return 0;
}
