// SPDX-License-Identifier: MIT
// Writes the fuzzer's dictionary: the tokens of a report, taken from the
// texts the program prints, so that the two cannot drift apart.
#include <cstdio>
#include <string>

#include "app/priority_classes.h"
#include "app/report_lines.h"
#include "experiment/experiment.h"

namespace {

void Token(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      quoted += escaped;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  std::printf("%s\"\n", quoted.c_str());
}

}  // namespace

int main() {
  std::printf("# Tokens of a report, for the fuzzer.\n");
  for (const char* token : {LINE_THREAD, LINE_WITH_PRIORITY, LINE_RUNS,
                            REFUSAL_MESSAGE, SEPARATOR_TEXT, "\r\n"}) {
    Token(token);
  }
  for (const char* name : PriorityNames) Token(name);
  for (const PriorityClassText& entry : PriorityClasses) Token(entry.text);
  return 0;
}
