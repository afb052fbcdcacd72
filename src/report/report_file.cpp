// SPDX-License-Identifier: MIT
#include "report/report_file.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "io/gzip.h"

namespace {

// A compressed report is never longer than the report itself, save
// deflate's few bytes a block where it stores what it cannot shrink.
std::size_t MostCompressed() {
  return LongestReportBytes() + LongestReportBytes() / 64 + 1024;
}

}  // namespace

// Read, not mapped: a mapped file that another account cuts short while it
// is read would end the reader by SIGBUS.
ReportFileRead ReadReportFrom(int fd, Report& report, Compressed compressed) {
  ReportFileRead outcome;
  const ReportSource plain = [&](char* data, std::size_t size) -> long {
    for (;;) {
      const ssize_t got = read(fd, data, size);
      if (got >= 0) return static_cast<long>(got);
      if (errno == EINTR) continue;
      outcome.failure = errno;
      return -1;
    }
  };
  if (compressed == Compressed::kRefuse) {
    outcome.read =
        ParseReport(plain, report, outcome.error) && outcome.failure == 0;
    return outcome;
  }
  // The first bytes tell a compressed report; a plain one's are given to
  // the reader first, as soon as they tell it is plain.
  char head[2];
  std::size_t held = 0;
  for (;;) {
    const long got = plain(head + held, sizeof head - held);
    if (got <= 0) break;
    held += static_cast<std::size_t>(got);
    if (held == sizeof head || static_cast<unsigned char>(head[0]) != 0x1f) {
      break;
    }
  }
  const std::string_view first(head, held);
  if (outcome.failure != 0) return outcome;
  std::optional<GzipReader> gzip;
  ReportSource source;
  if (StartsAsGzip(first)) {
    gzip.emplace(plain, first, LongestReportBytes(), MostCompressed());
    source = [&](char* data, std::size_t size) {
      return gzip->Read(data, size);
    };
  } else {
    source = [&, at = std::size_t{0}](char* data,
                                      std::size_t size) mutable -> long {
      if (at == first.size()) return plain(data, size);
      const std::size_t put = std::min(size, first.size() - at);
      std::memcpy(data, first.data() + at, put);
      at += put;
      return static_cast<long>(put);
    };
  }
  const bool parsed = ParseReport(source, report, outcome.error);
  if (gzip) outcome.damaged = gzip->fault();
  outcome.read = parsed && outcome.failure == 0 && outcome.damaged.empty();
  return outcome;
}

std::string ReportReadFault(const ReportFileRead& read) {
  if (read.read) return "";
  if (read.failure != 0) return std::string(": ") + strerror(read.failure);
  if (!read.damaged.empty()) return ": " + read.damaged;
  return ":" + std::to_string(read.error.line) + ": " + read.error.message;
}
