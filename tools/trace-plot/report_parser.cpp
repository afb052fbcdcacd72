#include "report_parser.h"

#include <cstring>
#include <sstream>
#include <string_view>

#include "app/priority_classes.h"
#include "experiment/experiment.h"

namespace {

constexpr std::string_view kRefusal = "what?????????????????????";
constexpr std::string_view kSeparator = "********************************";
constexpr std::string_view kThread = "thread[";
constexpr std::string_view kWith = "] with priority ";
constexpr std::string_view kRuns = " runs ";

// Reads lines and remembers whether the last one had its line break.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in) {}

  bool Next(std::string& line) {
    if (!std::getline(in_, line)) return false;
    ++number_;
    terminated_ = !in_.eof();
    return true;
  }
  std::size_t number() const { return number_; }
  bool terminated() const { return terminated_; }

 private:
  std::istream& in_;
  std::size_t number_ = 0;
  bool terminated_ = false;
};

std::string Quote(std::string_view text) {
  std::string quoted;
  for (unsigned char c : text.substr(0, 60)) {
    if (c >= 0x20 && c < 0x7f) {
      quoted += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      quoted += escaped;
    }
  }
  return "\"" + quoted + (text.size() > 60 ? "...\"" : "\"");
}

// Parses "thread[I] with priority NAME" at the start of text; the rest is
// left in rest. Returns the index, or -1 with a message.
int ParseThreadPrefix(std::string_view text, std::string_view& rest,
                      std::string& message) {
  if (text.substr(0, kThread.size()) != kThread) {
    message = "expected a line starting \"thread[\", got " + Quote(text);
    return -1;
  }
  text.remove_prefix(kThread.size());
  if (text.empty() || text[0] < '0' || text[0] > '6' ||
      text.substr(1, kWith.size()) != kWith) {
    message = "expected a level index 0 to 6 and \"] with priority \", got " +
              Quote(text);
    return -1;
  }
  const int index = text[0] - '0';
  text.remove_prefix(1 + kWith.size());
  const std::string_view name = PriorityNames[index];
  if (text.substr(0, name.size()) != name) {
    std::string_view given = text.substr(0, text.find(' '));
    message = "level index " + std::to_string(index) + " is " +
              std::string(given) + ", not " + std::string(name);
    return -1;
  }
  rest = text.substr(name.size());
  return index;
}

bool IsClassName(std::string_view text) {
  for (const PriorityClassText& entry : PriorityClasses) {
    if (text == entry.text) return true;
  }
  return false;
}

}  // namespace

bool ParseReport(std::istream& in, Report& report, ParseError& error) {
  report = Report{};
  LineReader reader(in);
  std::string line;
  std::array<std::int64_t, kLevelCount> counted{};

  auto fail = [&](std::string message) {
    error.line = reader.number() + (reader.number() == 0 ? 1 : 0);
    error.message = std::move(message);
    return false;
  };

  // Refusal messages, then the listing, up to the separator.
  for (;;) {
    if (!reader.Next(line)) {
      return fail("expected the listing or the separator, got the end");
    }
    if (!reader.terminated()) {
      return fail("expected a line break after " + Quote(line));
    }
    if (line == kSeparator) break;
    if (line == kRefusal) {
      if (!report.entries.empty()) {
        return fail("refusal message after the listing has begun");
      }
      ++report.refusalMessages;
      continue;
    }
    std::string_view rest;
    std::string message;
    const int index = ParseThreadPrefix(line, rest, message);
    if (index < 0) return fail(message);
    if (!rest.empty()) {
      return fail("expected the end of a listing line, got " + Quote(rest));
    }
    if (report.entries.size() >= static_cast<std::size_t>(LOG_LIMIT)) {
      return fail("more than " + std::to_string(LOG_LIMIT) + " listing lines");
    }
    report.entries.push_back(static_cast<std::uint8_t>(index));
    ++counted[index];
  }

  if (!reader.Next(line) || !line.empty() || !reader.terminated()) {
    return fail("expected an empty line after the separator");
  }

  for (int i = 0; i < kLevelCount; ++i) {
    if (!reader.Next(line)) {
      return fail("expected the tally line of thread[" + std::to_string(i) +
                  "], got the end");
    }
    std::string_view rest;
    std::string message;
    const int index = ParseThreadPrefix(line, rest, message);
    if (index < 0) return fail(message);
    if (index != i) {
      return fail("expected the tally line of thread[" + std::to_string(i) +
                  "], got thread[" + std::to_string(index) + "]");
    }
    if (rest.substr(0, kRuns.size()) != kRuns) {
      return fail("expected \" runs \" and a count, got " + Quote(rest));
    }
    rest.remove_prefix(kRuns.size());
    std::int64_t count = 0;
    // As %d prints it: no sign, no leading zero, at most LOG_LIMIT.
    bool digits = !rest.empty() && rest.size() <= 5 &&
                  (rest[0] != '0' || rest.size() == 1);
    for (char c : rest) {
      digits = digits && c >= '0' && c <= '9';
      count = count * 10 + (c - '0');
    }
    if (!digits) return fail("expected a count, got " + Quote(rest));
    if (count != counted[i]) {
      return fail("thread[" + std::to_string(i) + "] runs " +
                  std::to_string(count) + " by its tally but " +
                  std::to_string(counted[i]) + " by the listing");
    }
    if (!reader.terminated()) {
      return fail("expected a line break after the tally line");
    }
    report.tallies[i] = count;
  }

  if (!reader.Next(line)) return true;
  if (reader.terminated() || !IsClassName(line)) {
    return fail(
        "expected a priority class name without a line break and "
        "nothing after it, got " +
        Quote(line) + (reader.terminated() ? " and more" : ""));
  }
  report.className = line;
  return true;
}

bool ParseReport(const std::string& text, Report& report, ParseError& error) {
  std::istringstream in(text);
  return ParseReport(in, report, error);
}
