// SPDX-License-Identifier: MIT
#include "export/summary_txt.h"

#include <string_view>

#include "results/verdict.h"
#include "text/escape.h"

bool WriteSummaryTxt(const LabDir& dir, const std::string& verdicts) {
  return WriteWholeInLabDir(dir, kSummaryTxt, verdicts);
}

std::string SummaryTextFault(const std::string& text) {
  const std::string title = std::string(kVerdictsTitle) + "\n";
  if (text.compare(0, title.size(), title) != 0) {
    return "its first line is not \"" + std::string(kVerdictsTitle) + "\"";
  }
  if (text.back() != '\n') return "its last line is cut short";
  std::size_t line = 0;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    const std::string_view one(text.data() + from, end - from);
    ++line;
    from = end + 1;
    if (one.size() > kTextWidth) {
      return "line " + std::to_string(line) + " is longer than " +
             std::to_string(kTextWidth) + " columns";
    }
    if (EscapeText(one) != one) {
      return "line " + std::to_string(line) +
             " holds what the lab never writes: " +
             EscapeText(one, kShownLineBytes);
    }
  }
  return "";
}
