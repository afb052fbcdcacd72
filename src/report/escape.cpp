// SPDX-License-Identifier: MIT
#include "report/escape.h"

#include <cstdio>

namespace {

void Hex(std::string& out, unsigned char byte) {
  char code[8];
  std::snprintf(code, sizeof code, "\\x%02x", byte);
  out += code;
}

// The length of the well-formed UTF-8 sequence of a printable character that
// starts text, or 0. Overlong forms, surrogates, code points beyond U+10FFFF
// and the C1 controls U+0080 to U+009F are not printable ones.
std::size_t PrintableSequence(std::string_view text) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  std::size_t length;
  unsigned long point;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    point = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    point = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    point = point << 6 | (byte(i) & 0x3f);
  }
  static const unsigned long kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[length] || point > 0x10ffff) return 0;
  if (point >= 0xd800 && point <= 0xdfff) return 0;
  if (point <= 0x9f) return 0;  // C1 controls
  return length;
}

}  // namespace

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
      ++at;
      continue;
    }
    switch (c) {
      case '\\':
        out += "\\\\";
        ++at;
        continue;
      case '\t':
        out += "\\t";
        ++at;
        continue;
      case '\n':
        out += "\\n";
        ++at;
        continue;
      case '\r':
        out += "\\r";
        ++at;
        continue;
      default:
        break;
    }
    const std::size_t length =
        c >= 0x80 ? PrintableSequence(text.substr(at)) : 0;
    if (length > 0) {
      out.append(text, at, length);
      at += length;
    } else {
      Hex(out, c);
      ++at;
    }
  }
  return out;
}
