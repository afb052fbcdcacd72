// SPDX-License-Identifier: MIT
// Text from outside (a file name, an argument, a report's bytes) made safe to
// show on a terminal or in a tab-separated field: the one escaping of every
// message and table.
#ifndef PRIORITY_TRACE_TEXT_ESCAPE_H
#define PRIORITY_TRACE_TEXT_ESCAPE_H

#include <cstddef>
#include <string>
#include <string_view>

// Printable ASCII and well-formed UTF-8 of printable characters stay as they
// are. A backslash, tab, line feed and carriage return become \\, \t, \n and
// \r; any other C0 control, DEL, a C1 control and each byte of ill-formed
// UTF-8 become \xNN, so that nothing from outside can steer a terminal or
// split a field. Characters that would make a terminal show other than what
// is there (bidirectional controls, line and paragraph separators, zero-width
// and other format characters, noncharacters) become \u{hex}. With most, at
// most that many bytes of text are shown, then "..." where it was cut.
std::string EscapeText(std::string_view text,
                       std::size_t most = std::string_view::npos);

// How much of a faulty line from outside a message shows.
inline constexpr std::size_t kShownLineBytes = 60;

// The code point of the well-formed UTF-8 sequence at text[at], with its
// length in used, or -1 (used 1): overlong forms, surrogates and values past
// U+10FFFF are not well-formed.
long DecodeUtf8(std::string_view text, std::size_t at, int& used);

// A code point a terminal would not show as itself: a format character
// (general category Cf, the bidirectional controls among them), U+2028,
// U+2029, or a noncharacter.
bool IsSpoofingCharacter(long point);

#endif
