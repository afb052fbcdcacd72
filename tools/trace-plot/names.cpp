// SPDX-License-Identifier: MIT
#include "names.h"

#include <limits.h>

#include "text/escape.h"

std::string ReportName(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

std::string EscapedName(const std::string& name) {
  return EscapeText(name, PATH_MAX);
}

std::string ShownName(const std::string& path) {
  return path == "-" ? ReportName(path) : EscapedName(path);
}
