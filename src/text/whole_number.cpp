// SPDX-License-Identifier: MIT
#include "text/whole_number.h"

#include <algorithm>

namespace {

// Reads decimal text into integers under a syntax the caller chooses, the int overload adding a
// range check to the general one. Eighteen nines stay below the int64 limit, so the digit loop
// needs no overflow test.
constexpr std::size_t kMostDigits = 18;

}  // namespace

bool ParseWhole(std::string_view text, const WholeSyntax& syntax,
                std::int64_t& value) {
  const bool negative = syntax.minus && !text.empty() && text[0] == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  // A lone "-" ends here too, as no digits remain after the sign.
  if (digits.empty() ||
      digits.size() > std::min(syntax.mostDigits, kMostDigits)) {
    return false;
  }
  if (!syntax.leadingZeros && digits[0] == '0' && digits.size() > 1) {
    return false;
  }
  std::int64_t parsed = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    parsed = parsed * 10 + (c - '0');
  }
  value = negative ? -parsed : parsed;
  return true;
}

bool ParseWhole(std::string_view text, int least, int most, int& value) {
  std::int64_t parsed = 0;
  if (!ParseWhole(text, WholeSyntax{true, true, 6}, parsed) || parsed < least ||
      parsed > most) {
    return false;
  }
  // The range check has already bounded parsed by two ints, so the cast loses nothing.
  value = static_cast<int>(parsed);
  return true;
}
