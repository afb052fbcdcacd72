// SPDX-License-Identifier: MIT
// libFuzzer entry: any bytes are either a report or a fault with a line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "report/report_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Report report;
  ParseError error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (ParseReport(text, report, error)) {
    std::int64_t total = 0;
    for (std::int64_t count : report.tallies) total += count;
    if (total != static_cast<std::int64_t>(report.entries.size()))
      __builtin_trap();
  } else if (error.line == 0 || error.message.empty()) {
    __builtin_trap();
  }
  return 0;
}
