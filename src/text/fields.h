// SPDX-License-Identifier: MIT
// A line cut into its fields at each separator, as the tables the tools
// write and read are made.
#ifndef PRIORITY_TRACE_TEXT_FIELDS_H
#define PRIORITY_TRACE_TEXT_FIELDS_H

#include <string>
#include <vector>

// Every field, empty ones too: "a,,b" gives three.
inline std::vector<std::string> SplitFields(const std::string& line,
                                            char separator) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = line.find(separator, from);
    fields.push_back(line.substr(from, at - from));
    if (at == std::string::npos) return fields;
    from = at + 1;
  }
}

#endif
