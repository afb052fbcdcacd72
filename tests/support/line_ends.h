// SPDX-License-Identifier: MIT
// Line ends: the ones the program's C runtime writes here, and turning a
// report into its twin with the other kind.
#ifndef PRIORITY_TRACE_TESTS_LINE_ENDS_H
#define PRIORITY_TRACE_TESTS_LINE_ENDS_H

#include <cstddef>
#include <string>

// A Windows console program writes text mode: every line ends CR LF.
#ifdef _WIN32
inline const std::string kLineEnd = "\r\n";
#else
inline const std::string kLineEnd = "\n";
#endif

// Every LF made CR LF.
inline std::string WithCrLf(const std::string& lf) {
  std::string crLf;
  for (char c : lf) {
    if (c == '\n') crLf += '\r';
    crLf += c;
  }
  return crLf;
}

// Every CR LF made LF.
inline std::string WithLf(const std::string& crLf) {
  std::string lf;
  for (std::size_t i = 0; i < crLf.size(); ++i) {
    if (!(crLf[i] == '\r' && i + 1 < crLf.size() && crLf[i + 1] == '\n')) {
      lf += crLf[i];
    }
  }
  return lf;
}

#endif
