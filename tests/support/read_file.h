// SPDX-License-Identifier: MIT
// A whole file's bytes, as the tests compare them.
#ifndef PRIORITY_TRACE_TESTS_READ_FILE_H
#define PRIORITY_TRACE_TESTS_READ_FILE_H

#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

#endif
