// SPDX-License-Identifier: MIT
// Percent-encoded text decoded, as a browser reads a link.
#ifndef PRIORITY_TRACE_TESTS_PERCENT_H
#define PRIORITY_TRACE_TESTS_PERCENT_H

#include <string>

// Each %XX as its byte; a % without two characters after it as it is.
inline std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16));
      at += 2;
    } else {
      out += text[at];
    }
  }
  return out;
}

#endif
