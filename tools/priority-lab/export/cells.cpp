// SPDX-License-Identifier: MIT
#include "export/cells.h"

#include <cmath>
#include <cstdio>

std::string Count(std::int64_t value) { return std::to_string(value); }

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Padded(const std::string& text, std::size_t width, bool right) {
  if (text.size() >= width) return text;
  const std::string room(width - text.size(), ' ');
  return right ? room + text : text + room;
}

std::string RoseText(std::int64_t rose, std::int64_t read) {
  std::string text = Count(rose) + "/" + Count(read);
  const Interval wilson = WilsonInterval(rose, read);
  if (wilson.coverage > 0) {
    text += " " + Format("%.0f", std::floor(wilson.low * 100)) + "-" +
            Format("%.0f", std::ceil(wilson.high * 100)) + "%";
  }
  return text;
}

std::string IntervalFields(const Interval& interval, const char* format) {
  if (interval.coverage <= 0) return "-\t-";
  return Format(format, interval.low) + "\t" + Format(format, interval.high);
}
