// SPDX-License-Identifier: MIT
// Text from outside (a file name, an argument, a report's bytes) made safe to
// show on a terminal or in a tab-separated field.
#ifndef PRIORITY_TRACE_REPORT_ESCAPE_H
#define PRIORITY_TRACE_REPORT_ESCAPE_H

#include <cstddef>
#include <string>
#include <string_view>

// Printable ASCII and well-formed UTF-8 of printable characters stay as they
// are. A backslash, tab, line feed and carriage return become \\, \t, \n and
// \r; any other C0 control, DEL, a C1 control and each byte of ill-formed
// UTF-8 become \xNN, so that nothing from outside can steer a terminal or
// split a field.
std::string EscapeText(std::string_view text);

// The code point of the well-formed UTF-8 sequence at text[at], with its
// length in used, or -1 (used 1): overlong forms, surrogates and values past
// U+10FFFF are not well-formed.
long DecodeUtf8(std::string_view text, std::size_t at, int& used);

#endif
