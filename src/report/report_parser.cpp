// SPDX-License-Identifier: MIT
#include "report_parser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string_view>

#include "app/priority_classes.h"
#include "app/report_lines.h"
#include "experiment/experiment.h"
#include "text/escape.h"
#include "text/whole_number.h"

// Reports are read in blocks of this size; the fuzzing build makes it small,
// so that short inputs cross block boundaries.
#ifndef REPORT_PARSER_BLOCK_SIZE
#define REPORT_PARSER_BLOCK_SIZE (1 << 20)
#endif

namespace {

// A plain pointer, not an object with a destructor: glibc registers such a
// destructor with malloc when a thread first uses it, and ends the process
// where that allocation fails. Given back by ReleaseReportBlock.
thread_local char* ThreadBlock = nullptr;

// The lines as the program writes them, without their line breaks.
constexpr std::string_view kRefusal(REFUSAL_MESSAGE,
                                    sizeof REFUSAL_MESSAGE - 2);
constexpr std::string_view kSeparator = SEPARATOR_LINE;
constexpr std::string_view kThread = LINE_THREAD;
constexpr std::string_view kWith = LINE_WITH_PRIORITY;
constexpr std::string_view kRuns = LINE_RUNS;

// Reads lines a block at a time and remembers how the last one ended. A
// report's lines end either all with LF or all with CR LF (a Windows
// program's text mode); the first line break decides which.
class LineReader {
 public:
  enum class End { kNone, kLf, kCrLf };

  explicit LineReader(const ReportSource& source)
      : source_(source), block_(Block()) {}

  // The next line without its end; false at the end of the input.
  bool Next(std::string_view& line) {
    carry_.clear();
    for (;;) {
      const char* from = block_ + at_;
      const char* to = block_ + filled_;
      const void* found = std::memchr(from, '\n', to - from);
      if (found != nullptr) {
        const char* stop = static_cast<const char*>(found);
        at_ += stop - from + 1;
        if (carry_.empty()) {
          line = std::string_view(from, stop - from);
        } else {
          carry_.append(from, stop);
          line = carry_;
        }
        return Ended(line, End::kLf);
      }
      carry_.append(from, to);
      at_ = filled_;
      // No line of a report is this long: stop reading what is not one.
      if (carry_.size() > kLongestLine || !Fill()) break;
    }
    if (carry_.empty()) {
      end_ = End::kNone;
      return false;
    }
    line = carry_;
    return Ended(line, End::kNone);
  }

  // What is read but not yet taken, to be taken whole lines at a time with
  // Skip; only between lines, once the first line has set the style.
  std::string_view Pending() const {
    return std::string_view(block_ + at_, filled_ - at_);
  }
  void Skip(std::size_t bytes, std::size_t lines) {
    at_ += bytes;
    number_ += lines;
  }

  std::size_t number() const { return number_; }
  bool terminated() const { return end_ != End::kNone; }
  // The line's break differs from the first line break of the report.
  bool endDiffers() const { return terminated() && end_ != style_; }
  const char* endName() const { return end_ == End::kCrLf ? "CR LF" : "LF"; }
  const char* styleName() const {
    return style_ == End::kCrLf ? "CR LF" : "LF";
  }
  bool styleKnown() const { return style_ != End::kNone; }
  bool crLf() const { return style_ == End::kCrLf; }

 private:
  static constexpr std::size_t kLongestLine = 4096;
  static constexpr std::size_t kBlockSize = REPORT_PARSER_BLOCK_SIZE;

  // One block for every report this thread reads: a new one for each would
  // be fresh pages for the kernel to clear, report after report.
  static char* Block() {
    if (ThreadBlock == nullptr) ThreadBlock = new char[kBlockSize];
    return ThreadBlock;
  }

  bool Fill() {
    if (ended_) return false;
    const long got = source_(block_, kBlockSize);
    at_ = 0;
    filled_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    ended_ = got <= 0;
    return got > 0;
  }

  bool Ended(std::string_view& line, End end) {
    if (end == End::kLf && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      end = End::kCrLf;
    }
    end_ = end;
    if (style_ == End::kNone) style_ = end;
    ++number_;
    return true;
  }

  const ReportSource& source_;
  char* const block_;  // not cleared: only what was read is used
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  std::string carry_;  // a line that crosses blocks
  std::size_t number_ = 0;
  End end_ = End::kNone;
  End style_ = End::kNone;
};

// The listing lines as the program writes them, by worker index, with each
// line end: most of a report, taken by comparing bytes.
struct ListingLines {
  std::string lf[WORKER_COUNT];
  std::string crLf[WORKER_COUNT];
};

const ListingLines& Listing() {
  static const ListingLines lines = [] {
    ListingLines made;
    for (int i = 0; i < WORKER_COUNT; ++i) {
      const std::string line = std::string(kThread) +
                               static_cast<char>('0' + i) + std::string(kWith) +
                               PriorityNames[i];
      made.lf[i] = line + "\n";
      made.crLf[i] = line + "\r\n";
    }
    return made;
  }();
  return lines;
}

// Where the index stands in a listing line.
constexpr std::size_t kIndexAt = sizeof LINE_THREAD - 1;

// Takes the lines at the start of pending that are listing lines exactly as
// lines has them, of workers counted already, up to a full log: puts their
// workers at entries[taken] on and returns the bytes they took. Entries holds
// a full log's room, made once per report rather than grown (and cleared)
// block by block.
std::size_t TakeListing(std::string_view pending, const std::string* lines,
                        std::array<std::int64_t, WORKER_COUNT>& counted,
                        std::vector<std::uint8_t>& entries,
                        std::size_t& taken) {
  std::uint8_t* to = entries.data() + taken;
  std::uint8_t* const full = entries.data() + entries.size();
  const char* at = pending.data();
  const char* const end = at + pending.size();
  while (to < full && end - at > static_cast<std::ptrdiff_t>(kIndexAt)) {
    const unsigned index = static_cast<unsigned char>(at[kIndexAt]) - '0';
    if (index >= WORKER_COUNT || counted[index] == 0) break;
    const std::string& own = lines[index];
    // A line cut where the read ended is compared only once it is whole.
    if (static_cast<std::size_t>(end - at) < own.size() ||
        std::memcmp(at, own.data(), own.size()) != 0) {
      break;
    }
    *to++ = static_cast<std::uint8_t>(index);
    ++counted[index];
    at += own.size();
  }
  taken = static_cast<std::size_t>(to - entries.data());
  return static_cast<std::size_t>(at - pending.data());
}

std::string Quote(std::string_view text) {
  return "\"" + EscapeText(text, kShownLineBytes) + "\"";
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
  if (text.empty() || text[0] < '0' || text[0] >= '0' + WORKER_COUNT ||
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
              EscapeText(given, kShownLineBytes) + ", not " + std::string(name);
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

// A count as %d prints it: no sign, no leading zero, at most LOG_LIMIT's
// five digits.
constexpr WholeSyntax kCount = {false, false, 5};

// One report being read, a part at a time in the order the program writes
// them; each part is false with the first fault in error.
class ReportReading {
 public:
  ReportReading(const ReportSource& source, Report& report, ParseError& error)
      : reader_(source), report_(report), error_(error) {
    report.refusalMessages = 0;
    // A full log's room, kept from one report to the next; cut to what the
    // listing held once it ends.
    report.entries.resize(LOG_LIMIT);
    report.tallies = {};
    report.className.clear();
    report.crLf = false;
  }

  // Refusal messages, then the listing, up to the separator.
  bool ListingToSeparator() {
    for (;;) {
      TakeKnownListingLines();
      if (!Next()) {
        return Fail("expected the listing or the separator, got the end");
      }
      if (!reader_.terminated()) {
        return Fail("expected a line break after " + Quote(line_));
      }
      if (line_ == kSeparator) {
        report_.entries.resize(taken_);
        return true;
      }
      if (!(line_ == kRefusal ? Refusal() : ListingLine())) return false;
    }
  }

  bool EmptyLineAfterSeparator() {
    if (!Next() || !line_.empty() || !reader_.terminated()) {
      return Fail("expected an empty line after the separator");
    }
    return true;
  }

  // A tally line per worker, in index order, each as the listing counted.
  bool Tallies() {
    for (int i = 0; i < WORKER_COUNT; ++i) {
      if (!TallyLine(i)) return false;
    }
    return true;
  }

  // The end, or the name of the priority class without a line break.
  bool ClassNameOrEnd() {
    if (!Next() && !reader_.endDiffers()) {
      report_.crLf = reader_.crLf();
      return true;
    }
    if (reader_.terminated() || !IsClassName(line_)) {
      return Fail(
          "expected a priority class name without a line break and "
          "nothing after it, got " +
          Quote(line_) + (reader_.terminated() ? " and more" : ""));
    }
    report_.className = line_;
    report_.crLf = reader_.crLf();
    return true;
  }

 private:
  // A line whose break is unlike the first one's is the fault on that line.
  bool Fail(std::string message) {
    report_.entries.resize(taken_);
    error_.line = reader_.number() + (reader_.number() == 0 ? 1 : 0);
    error_.message = reader_.endDiffers()
                         ? std::string("line ends with ") + reader_.endName() +
                               ", but the lines before it with " +
                               reader_.styleName()
                         : std::move(message);
    return false;
  }

  bool Next() { return reader_.Next(line_) && !reader_.endDiffers(); }

  // The listing lines of workers already seen, exactly as the program writes
  // them, are taken straight from the block; any other line (the first of
  // each worker's, one that crosses blocks, a fault) is read and checked one
  // at a time.
  void TakeKnownListingLines() {
    if (!reader_.styleKnown()) return;
    // Counted in locals while the lines are taken: a byte stored into the
    // log may, for all the compiler knows, be one of this object's counts,
    // which it would then read again after every entry (a tenth slower).
    std::array<std::int64_t, WORKER_COUNT> counted = counted_;
    std::size_t taken = taken_;
    const std::size_t bytes = TakeListing(
        reader_.Pending(), reader_.crLf() ? listing_.crLf : listing_.lf,
        counted, report_.entries, taken);
    reader_.Skip(bytes, taken - taken_);
    counted_ = counted;
    taken_ = taken;
  }

  bool Refusal() {
    if (taken_ != 0) {
      return Fail("refusal message after the listing has begun");
    }
    // A worker prints it once at the most.
    if (report_.refusalMessages == WORKER_COUNT) {
      return Fail("more refusal messages than the " +
                  std::to_string(WORKER_COUNT) + " workers");
    }
    ++report_.refusalMessages;
    return true;
  }

  bool ListingLine() {
    std::string_view rest;
    std::string message;
    const int index = ParseThreadPrefix(line_, rest, message);
    if (index < 0) return Fail(message);
    if (!rest.empty()) {
      return Fail("expected the end of a listing line, got " + Quote(rest));
    }
    if (taken_ >= static_cast<std::size_t>(LOG_LIMIT)) {
      return Fail("more than " + std::to_string(LOG_LIMIT) + " listing lines");
    }
    report_.entries[taken_++] = static_cast<std::uint8_t>(index);
    // A worker that printed the refusal message made no entries.
    if (counted_[index]++ == 0 &&
        ++workersWithEntries_ + report_.refusalMessages > WORKER_COUNT) {
      return Fail(
          std::to_string(report_.refusalMessages) + " refusal messages, but " +
          std::to_string(workersWithEntries_) + " workers made entries");
    }
    return true;
  }

  bool TallyLine(int i) {
    if (!Next()) {
      return Fail("expected the tally line of thread[" + std::to_string(i) +
                  "], got the end");
    }
    std::string_view rest;
    std::string message;
    const int index = ParseThreadPrefix(line_, rest, message);
    if (index < 0) return Fail(message);
    if (index != i) {
      return Fail("expected the tally line of thread[" + std::to_string(i) +
                  "], got thread[" + std::to_string(index) + "]");
    }
    if (rest.substr(0, kRuns.size()) != kRuns) {
      return Fail("expected \" runs \" and a count, got " + Quote(rest));
    }
    rest.remove_prefix(kRuns.size());
    std::int64_t count = 0;
    if (!ParseWhole(rest, kCount, count)) {
      return Fail("expected a count, got " + Quote(rest));
    }
    if (count != counted_[i]) {
      return Fail("thread[" + std::to_string(i) + "] runs " +
                  std::to_string(count) + " by its tally but " +
                  std::to_string(counted_[i]) + " by the listing");
    }
    if (!reader_.terminated()) {
      return Fail("expected a line break after the tally line");
    }
    report_.tallies[i] = count;
    return true;
  }

  LineReader reader_;
  Report& report_;
  ParseError& error_;
  const ListingLines& listing_ = Listing();
  std::string_view line_;
  std::size_t taken_ = 0;  // listing lines, each one entry
  std::array<std::int64_t, WORKER_COUNT> counted_{};  // by worker index
  int workersWithEntries_ = 0;
};

}  // namespace

bool ParseReport(const ReportSource& source, Report& report,
                 ParseError& error) {
  ReportReading reading(source, report, error);
  return reading.ListingToSeparator() && reading.EmptyLineAfterSeparator() &&
         reading.Tallies() && reading.ClassNameOrEnd();
}

bool ParseReport(std::istream& in, Report& report, ParseError& error) {
  // What the stream holds already, or else what one character's wait brings.
  const ReportSource source = [&in](char* data, std::size_t size) -> long {
    const std::streamsize held =
        in.readsome(data, static_cast<std::streamsize>(size));
    if (held > 0) return static_cast<long>(held);
    if (!in.read(data, 1)) return in.bad() ? -1 : 0;
    return 1;
  };
  return ParseReport(source, report, error);
}

bool ParseReport(const std::string& text, Report& report, ParseError& error) {
  std::size_t at = 0;
  const ReportSource source = [&](char* data, std::size_t size) -> long {
    const std::size_t given = std::min(size, text.size() - at);
    std::memcpy(data, text.data() + at, given);
    at += given;
    return static_cast<long>(given);
  };
  return ParseReport(source, report, error);
}

std::size_t LongestReportBytes() {
  std::size_t name = 0;
  for (const char* level : PriorityNames) {
    name = std::max(name, std::strlen(level));
  }
  std::size_t className = 0;
  for (const PriorityClassText& entry : PriorityClasses) {
    className = std::max(className, std::strlen(entry.text));
  }
  // The longest listing line, its index one digit, and CR LF.
  const std::size_t listing = kThread.size() + 1 + kWith.size() + name + 2;
  return WORKER_COUNT * (kRefusal.size() + 2) + LOG_LIMIT * listing +
         kSeparator.size() + 2 + 2 +
         WORKER_COUNT * (listing + kRuns.size() + kCount.mostDigits) +
         className;
}

void ReleaseReportBlock() {
  delete[] ThreadBlock;
  ThreadBlock = nullptr;
}
