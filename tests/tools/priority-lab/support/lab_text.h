// SPDX-License-Identifier: MIT
// The lab's printed text as its tests read it: the table, the placement
// section and the verdicts wrap a long line, going on indented under it.
#ifndef PRIORITY_TRACE_TESTS_LAB_TEXT_H
#define PRIORITY_TRACE_TESTS_LAB_TEXT_H

#include <cstddef>
#include <sstream>
#include <string>

// Each line that goes on under the one before, indented by indent spaces
// or more, joined to it by one space.
inline std::string Unwrapped(const std::string& text, std::size_t indent) {
  const std::string lead(indent, ' ');
  std::string joined;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(lead, 0) == 0 && !joined.empty()) {
      joined.back() = ' ';
      joined += line.substr(line.find_first_not_of(' ')) + "\n";
    } else {
      joined += line + "\n";
    }
  }
  return joined;
}

#endif
