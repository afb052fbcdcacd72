// SPDX-License-Identifier: MIT
#include "results/kept_bytes.h"

#include "report/report_parser.h"

std::int64_t BytesKeptPerRun(Keep keep) {
  switch (keep) {
    case Keep::kGz:
      return kMostGzipReportBytes;
    case Keep::kTally:
      return 0;
    case Keep::kAll:
      break;
  }
  return static_cast<std::int64_t>(LongestReportBytes());
}
