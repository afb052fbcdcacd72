// SPDX-License-Identifier: MIT
#include "text/escape.h"

#include <cstdio>

namespace {

void Hex(std::string& out, unsigned char byte) {
  char code[8];
  std::snprintf(code, sizeof code, "\\x%02x", byte);
  out += code;
}

// The format characters (general category Cf) of Unicode 15, as ranges.
constexpr long kFormat[][2] = {
    {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},
    {0x06dd, 0x06dd},   {0x070f, 0x070f},   {0x0890, 0x0891},
    {0x08e2, 0x08e2},   {0x180e, 0x180e},   {0x200b, 0x200f},
    {0x202a, 0x202e},   {0x2060, 0x2064},   {0x2066, 0x206f},
    {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd},
    {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3},
    {0x1d173, 0x1d17a}, {0xe0001, 0xe0001}, {0xe0020, 0xe007f},
};

}  // namespace

bool IsSpoofingCharacter(long point) {
  if (point == 0x2028 || point == 0x2029) return true;
  // The mask drops the plane and the lowest bit, so the last two code points of each plane match:
  // 0x1ffff & 0xfffe is 0xfffe.
  if ((point >= 0xfdd0 && point <= 0xfdef) || (point & 0xfffe) == 0xfffe) {
    return true;
  }
  for (const auto& range : kFormat) {
    if (point >= range[0] && point <= range[1]) return true;
  }
  return false;
}

// The caller must pass at below text.size(), since the lead byte is read unchecked. used becomes
// the sequence's length only on success, so a caller can step past one bad byte.
long DecodeUtf8(std::string_view text, std::size_t at, int& used) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  used = 1;
  if (lead < 0x80) return lead;
  int length;
  long point;
  // 0xc0 and 0xc1 could only begin overlong forms, and leads above 0xf4 only values past U+10FFFF.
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
    return -1;
  }
  if (at + length > text.size()) return -1;
  for (int k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xc0) != 0x80) return -1;
    point = point << 6 | (next & 0x3f);
  }
  // Indexed by length: the least code point that needs that many bytes. E0 80 AF decodes to 0x2f,
  // below 0x800, and is refused as overlong.
  const long least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < least[length] || point > 0x10ffff ||
      (point >= 0xd800 && point <= 0xdfff)) {
    return -1;
  }
  used = length;
  return point;
}

std::string EscapeText(std::string_view text, std::size_t most) {
  // The cut counts bytes and may split a character; its leftover bytes then come out as \xNN.
  const bool cut = text.size() > most;
  if (cut) text = text.substr(0, most);
  std::string out;
  out.reserve(text.size() + (cut ? 3 : 0));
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
    int used = 1;
    // C1 controls (U+0080 to U+009F) steer terminals as C0 ones do.
    const long point = c >= 0x80 ? DecodeUtf8(text, at, used) : -1;
    // The bound also keeps out -1, which IsSpoofingCharacter would take for a noncharacter.
    if (point > 0x9f && IsSpoofingCharacter(point)) {
      char code[24];
      std::snprintf(code, sizeof code, "\\u{%lx}", point);
      out += code;
      at += used;
    } else if (point > 0x9f) {
      out.append(text, at, used);
      at += used;
    } else {
      // U+0085 arrives as C2 85 and leaves as \xc2\x85: the second byte, now alone, is ill-formed.
      Hex(out, c);
      ++at;
    }
  }
  if (cut) out += "...";
  return out;
}
