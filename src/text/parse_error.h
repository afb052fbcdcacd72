// SPDX-License-Identifier: MIT
// The first fault of a text read line by line, as its reader tells it.
#ifndef PRIORITY_TRACE_TEXT_PARSE_ERROR_H
#define PRIORITY_TRACE_TEXT_PARSE_ERROR_H

#include <cstddef>
#include <string>

struct ParseError {
  std::size_t line = 0;  // 1-based
  std::string message;   // what was expected there
};

#endif
