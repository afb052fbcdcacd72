// SPDX-License-Identifier: MIT
// The distinct colours of a PNG of 8-bit RGB or RGBA, as a browser's
// screenshot is: enough to tell a blank picture from a drawn one.
#ifndef PRIORITY_TRACE_TESTS_LAB_PNG_COLOURS_H
#define PRIORITY_TRACE_TESTS_LAB_PNG_COLOURS_H

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

struct PngColours {
  bool ok = false;
  std::string why;  // when not ok
  std::uint32_t width = 0, height = 0;
  std::size_t colours = 0;  // distinct, counted up to 1000
};

inline std::uint32_t PngWord(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]))
             << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1]))
             << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2]))
             << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

inline PngColours CountPngColours(const std::string& bytes) {
  PngColours result;
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    result.why = "no PNG signature";
    return result;
  }
  int channels = 0;
  std::string data;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = PngWord(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (at + 12 + length > bytes.size()) break;
    if (type == "IHDR" && length >= 13) {
      result.width = PngWord(bytes, at + 8);
      result.height = PngWord(bytes, at + 12);
      const int depth = static_cast<unsigned char>(bytes[at + 16]);
      const int kind = static_cast<unsigned char>(bytes[at + 17]);
      const int interlace = static_cast<unsigned char>(bytes[at + 20]);
      channels = kind == 2 ? 3 : kind == 6 ? 4 : 0;
      if (depth != 8 || channels == 0 || interlace != 0) {
        result.why = "not 8-bit RGB or RGBA without interlace";
        return result;
      }
    } else if (type == "IDAT") {
      data.append(bytes, at + 8, length);
    }
    at += 12 + length;
  }
  if (channels == 0 || result.width == 0 || result.height == 0 ||
      result.width > 20000 || result.height > 20000) {
    result.why = "no usable IHDR";
    return result;
  }
  const std::size_t stride = std::size_t{result.width} * channels;
  std::vector<unsigned char> raw((stride + 1) * result.height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(data.data()),
                 data.size()) != Z_OK ||
      size != raw.size()) {
    result.why = "IDAT does not inflate to the picture's size";
    return result;
  }
  // Undo each row's filter in place, then count.
  std::set<std::uint32_t> seen;
  std::vector<unsigned char> previous(stride, 0);
  for (std::uint32_t y = 0; y < result.height; ++y) {
    unsigned char* row = &raw[y * (stride + 1)];
    const int filter = row[0];
    unsigned char* pixels = row + 1;
    for (std::size_t x = 0; x < stride; ++x) {
      const int left =
          x >= static_cast<std::size_t>(channels) ? pixels[x - channels] : 0;
      const int up = previous[x];
      const int corner =
          x >= static_cast<std::size_t>(channels) ? previous[x - channels] : 0;
      int add = 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          add = left;
          break;
        case 2:
          add = up;
          break;
        case 3:
          add = (left + up) / 2;
          break;
        case 4: {
          const int p = left + up - corner;
          const int pa = std::abs(p - left), pb = std::abs(p - up),
                    pc = std::abs(p - corner);
          add = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
          break;
        }
        default:
          result.why = "unknown filter " + std::to_string(filter);
          return result;
      }
      pixels[x] = static_cast<unsigned char>(pixels[x] + add);
    }
    for (std::size_t x = 0; x + channels <= stride && seen.size() < 1000;
         x += channels) {
      std::uint32_t colour = 0;
      for (int c = 0; c < channels; ++c) colour = colour << 8 | pixels[x + c];
      seen.insert(colour);
    }
    previous.assign(pixels, pixels + stride);
  }
  result.colours = seen.size();
  result.ok = true;
  return result;
}

#endif
