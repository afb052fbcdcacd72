// SPDX-License-Identifier: MIT
#include "export/index_html.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "io/bounded_read.h"
#include "io/clock.h"
#include "io/write_all.h"
#include "plot/svg.h"
#include "text/escape.h"
#include "text/fields.h"

namespace {

using Json = nlohmann::ordered_json;

// Far more than the lab writes; a larger file is linked, not shown.
constexpr std::size_t kLongestShown = 4u << 20;
// Names listed from one folder; the rest are counted.
constexpr std::size_t kMostListed = 100000;
// Columns of summary.tsv drawn across the page; a wider table with fewer
// rows than columns is drawn down it.
constexpr std::size_t kWidestAcross = 12;
// Cells of summary.tsv drawn, its short rows filled out; more are linked.
constexpr std::size_t kMostCells = 1u << 18;
// Nesting of the record drawn as lists; deeper values are shown as JSON.
constexpr int kDeepestDrawn = 12;

std::string Html(const std::string& text) { return XmlText(text); }

// A relative link to a name in the folder: every byte but the unreserved
// ones and the slash percent-encoded, so that it is one path in any browser.
std::string Href(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
        c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // "./" keeps a name with a colon from reading as a scheme.
  return "./" + out;
}

std::string Link(const std::string& name) {
  return "<a href=\"" + Href(name) + "\">" + Html(name) + "</a>";
}

// Names in run order: digits compared as numbers, so run 2 before run 10.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) &&
        std::isdigit(static_cast<unsigned char>(b[j]))) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
        ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
        ++ej;
      std::size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj;
      const int order = a.compare(si, ei - si, b, sj, ej - sj);
      if (order != 0) return order < 0;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

struct Listing {
  bool opened = false;
  std::vector<std::string> files, folders;  // regular files, real folders
  std::size_t unlisted = 0;
};

// The entries of a folder of the lab's ("" for the lab's own), sorted.
Listing List(const LabDir& dir, const std::string& sub) {
  Listing listing;
  // Opened anew, not dup'ed: a descriptor of its own reads from the start.
  const int fd = openat(dir.fd, sub.empty() ? "." : sub.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return listing;
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    close(fd);
    return listing;
  }
  listing.opened = true;
  for (const dirent* entry; (entry = readdir(folder)) != nullptr;) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    if (listing.files.size() + listing.folders.size() >= kMostListed) {
      ++listing.unlisted;
      continue;
    }
    (S_ISREG(st.st_mode) ? listing.files : listing.folders).push_back(name);
  }
  closedir(folder);
  std::sort(listing.files.begin(), listing.files.end(), NaturalLess);
  std::sort(listing.folders.begin(), listing.folders.end(), NaturalLess);
  return listing;
}

// A file of the lab's folder to show, through no link and never waited on.
FileText ReadInLab(const LabDir& dir, const std::string& name) {
  return ReadRegularFile(dir.fd, name, kLongestShown, Links::kRefuse);
}

// Why a file is not shown, or "" when it is.
std::string NotShown(FileRead read, const std::string& name) {
  switch (read) {
    case FileRead::kRead:
      return "";
    case FileRead::kMissing:
      return "<p class=\"missing\">" + Html(name) +
             " is not in the folder.</p>\n";
    case FileRead::kTooLong:
      return "<p class=\"missing\">" + Link(name) +
             " is too long to show here.</p>\n";
    case FileRead::kNotRegular:
    case FileRead::kFailed:
      break;
  }
  return "<p class=\"missing\">" + Html(name) + " could not be read.</p>\n";
}

bool IsScalar(const Json& value) {
  return !value.is_object() && !value.is_array();
}

// Nothing to tell: null, or an empty object or list.
bool IsNothing(const Json& value) {
  return value.is_null() ||
         ((value.is_object() || value.is_array()) && value.empty());
}

bool EndsWith(const std::string& name, const std::string& end) {
  return name.size() > end.size() &&
         name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// "2026-12-20T18:00:00Z" (a fraction of a second allowed) as
// "2026-12-20 18:00:00 UTC"; "" where the text is no such time.
std::string UtcStamp(const std::string& text) {
  static const char kShape[] = "dddd-dd-ddTdd:dd:dd";
  const std::size_t length = sizeof kShape - 1;
  if (text.size() < length + 1 || text.back() != 'Z') return "";
  for (std::size_t at = 0; at < length; ++at) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[at]));
    if (kShape[at] == 'd' ? !digit : text[at] != kShape[at]) return "";
  }
  const std::string rest = text.substr(length, text.size() - length - 1);
  if (!rest.empty() &&
      (rest[0] != '.' || rest.size() == 1 ||
       !std::all_of(rest.begin() + 1, rest.end(),
                    [](unsigned char c) { return std::isdigit(c); }))) {
    return "";
  }
  return text.substr(0, 10) + " " + text.substr(11, 8) + rest + " UTC";
}

std::string Formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A count of bytes as a person reads it, the exact count beside.
std::string Bytes(double bytes) {
  const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  double value = bytes;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  if (unit == 0) return Formatted("%.0f bytes", bytes);
  return Formatted("%.1f ", value) + units[unit] +
         Formatted(" (%.0f bytes)", bytes);
}

// What the record is read with: its processors, for a load's ratio.
struct RecordReading {
  double processors = 0;  // online, 0 where the record does not say
};

// A scalar of the record in readable units, by what its key says of it.
std::string Scalar(const std::string& key, const Json& value) {
  if (IsNothing(value)) return "-";
  if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    const std::string stamp = UtcStamp(text);
    return Html(stamp.empty() ? text : stamp);
  }
  if (value.is_number()) {
    const double number = value.get<double>();
    const std::string exact = Html(value.dump());
    if (EndsWith(key, "_s")) return exact + " s";
    if (EndsWith(key, "_ms")) return exact + " ms";
    if (EndsWith(key, "_ns")) {
      return exact + " ns" +
             (number >= 1000 ? " (" + Formatted("%g", number / 1e6) + " ms)"
                             : std::string());
    }
    if (EndsWith(key, "_percent") || EndsWith(key, "_share")) {
      return exact + " %";
    }
    if (EndsWith(key, "_us")) {
      return exact + " \xc2\xb5s" +
             (number >= 1000 ? " (" + Formatted("%g", number / 1e6) + " s)"
                             : std::string());
    }
    if (key == "size" || EndsWith(key, "bytes")) return Bytes(number);
    return exact;
  }
  return "<code>" + Html(value.dump()) + "</code>";
}

// A list of scalars, each marked off, so that words with spaces in them (a
// command line's) stay told apart; a load average with two decimals and
// its ratio to the processors.
std::string Items(const std::string& key, const Json& list,
                  const RecordReading& reading) {
  const bool load = key.find("load") != std::string::npos &&
                    std::all_of(list.begin(), list.end(), [](const Json& item) {
                      return item.is_number();
                    });
  std::string html;
  for (const Json& item : list) {
    html += std::string(html.empty() ? "" : " ") + "<span class=\"item\">" +
            (load ? Formatted("%.2f", item.get<double>()) : Scalar(key, item)) +
            "</span>";
  }
  if (load && reading.processors > 0) {
    std::string ratios;
    for (const Json& item : list) {
      ratios += (ratios.empty() ? "" : " ") +
                Formatted("%.2f", item.get<double>() / reading.processors);
    }
    html += " (1, 5 and 15 minutes); per processor " + ratios + " of " +
            Formatted("%.0f", reading.processors);
  }
  return html;
}

// An array of objects of scalars (or none), as a table with a column per
// key.
bool IsTable(const Json& array) {
  if (array.empty()) return false;
  for (const Json& item : array) {
    if (!item.is_object() || item.empty()) return false;
  }
  return true;
}

// Cells a number or "-", aligned right as numbers are.
bool IsNumeric(const std::string& cell);

std::string Table(const Json& array, const RecordReading& reading) {
  std::vector<std::string> keys;
  for (const Json& item : array) {
    for (const auto& field : item.items()) {
      if (std::find(keys.begin(), keys.end(), field.key()) == keys.end()) {
        keys.push_back(field.key());
      }
    }
  }
  std::string html = "<div class=\"wide\"><table>\n<tr>";
  for (const std::string& key : keys) html += "<th>" + Html(key) + "</th>";
  html += "</tr>\n";
  for (const Json& item : array) {
    html += "<tr>";
    for (const std::string& key : keys) {
      const auto at = item.find(key);
      std::string cell = "-";
      if (at != item.end()) {
        cell = at->is_array() && std::all_of(at->begin(), at->end(), IsScalar)
                   ? Items(key, *at, reading)
                   : Scalar(key, *at);
      }
      html += (IsNumeric(cell) ? "<td class=\"n\">" : "<td>") + cell + "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</table></div>\n";
}

// A table folded away where it is long.
std::string Folded(const std::string& what, std::size_t rows,
                   const std::string& table) {
  if (rows <= 8) return table;
  return "<details><summary>" + what + ": " + std::to_string(rows) +
         " rows</summary>\n" + table + "</details>\n";
}

// An object's scalars and lists of scalars as a definition list, the keys
// of objects within it joined by dots ("a.b"), deeper than the record is
// ever drawn as JSON; its lists of objects as tables after it.
void Leaves(const std::string& within, const std::string& prefix,
            const Json& object, int depth, const RecordReading& reading,
            std::string& list, std::string& tables) {
  for (const auto& field : object.items()) {
    const std::string key = prefix + field.key();
    // What the value is, by its whole path: a load average's start.
    const std::string path = within + key;
    const Json& value = field.value();
    if (IsScalar(value) || IsNothing(value)) {
      list += "<dt>" + Html(key) + "</dt><dd>" + Scalar(field.key(), value) +
              "</dd>\n";
    } else if (depth >= kDeepestDrawn) {
      list += "<dt>" + Html(key) + "</dt><dd><code>" + Html(value.dump()) +
              "</code></dd>\n";
    } else if (value.is_object()) {
      Leaves(within, key + ".", value, depth + 1, reading, list, tables);
    } else if (std::all_of(value.begin(), value.end(), IsScalar)) {
      list += "<dt>" + Html(key) + "</dt><dd>" + Items(path, value, reading) +
              "</dd>\n";
    } else if (IsTable(value)) {
      tables += "<h3>" + Html(key) + "</h3>\n" +
                Folded(Html(key), value.size(), Table(value, reading));
    } else {
      list += "<dt>" + Html(key) + "</dt><dd><code>" + Html(value.dump()) +
              "</code></dd>\n";
    }
  }
}

// The record in its own order: a run of the top's scalars as one list, each
// object under a heading of its own, each list of objects as a table.
std::string Record(const Json& record, const RecordReading& reading) {
  std::string html, list;
  auto flush = [&] {
    if (!list.empty()) html += "<dl>\n" + list + "</dl>\n";
    list.clear();
  };
  for (const auto& field : record.items()) {
    const Json& value = field.value();
    if (value.is_object() && !value.empty()) {
      flush();
      std::string inner, tables;
      Leaves(field.key() + ".", "", value, 1, reading, inner, tables);
      html += "<h3>" + Html(field.key()) + "</h3>\n";
      if (!inner.empty()) html += "<dl>\n" + inner + "</dl>\n";
      html += tables;
    } else if (value.is_array() && IsTable(value)) {
      flush();
      html += "<h3>" + Html(field.key()) + "</h3>\n" +
              Folded(Html(field.key()), value.size(), Table(value, reading));
    } else {
      std::string tables;
      Leaves("", "", Json::object({{field.key(), value}}), 1, reading, list,
             tables);
      if (!tables.empty()) {
        flush();
        html += tables;
      }
    }
  }
  flush();
  return html;
}

// summary.txt's verdicts and warnings as the lab printed them: each line
// escaped on its own (the escaping keeps no control, a line's end neither),
// a tab as spaces.
constexpr std::size_t kLongestVerdicts = 256u << 10;

std::size_t IndentOf(const std::string& line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string::npos ? line.size() : first;
}

// The shapes the lab wraps its paragraphs in, as (first line's indent, the
// others'): a set-up's heading (0, 4), its verdict (2, 2), a warning (2, 4).
bool Wrapping(std::size_t first, std::size_t rest) {
  return (first == 0 && rest == 4) || (first == 2 && (rest == 2 || rest == 4));
}

// Whether line goes on a paragraph whose lines after the first are indented
// by rest: at that indent, and not a warning of its own.
bool GoesOn(const std::string& line, std::size_t rest) {
  if (IndentOf(line) != rest || rest >= line.size()) return false;
  return line.compare(rest, 9, "warning (") != 0;
}

std::string PreText(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char& c : line) {
      if (c == '\t') c = ' ';
    }
    lines.push_back(line);
    from = end + 1;
  }
  const bool endsLine = !text.empty() && text.back() == '\n';
  // A paragraph the lab wrapped at 99 columns is joined again and wrapped
  // to the screen, its lines after the first hung under it, so that a
  // narrow screen does not break each of the lab's lines once more.
  std::string html;
  for (std::size_t at = 0; at < lines.size();) {
    const std::string& line = lines[at];
    const std::size_t first = IndentOf(line);
    const std::size_t rest =
        at + 1 < lines.size() ? IndentOf(lines[at + 1]) : 0;
    std::size_t next = at + 1;
    if (first < line.size() && Wrapping(first, rest)) {
      while (next < lines.size() && GoesOn(lines[next], rest)) ++next;
    }
    const bool last = next == lines.size();
    if (next == at + 1) {
      html += Html(line) + (last && !endsLine ? "" : "\n");
    } else {
      std::string joined = line.substr(first);
      for (std::size_t more = at + 1; more < next; ++more) {
        joined += " " + lines[more].substr(rest);
      }
      html += "<span class=\"f" + std::to_string(first) + "c" +
              std::to_string(rest) + "\">" + Html(joined) + "</span>";
    }
    at = next;
  }
  return html;
}

std::string VerdictsSection(const LabDir& dir) {
  std::string html = "<h2 id=\"verdicts\">Verdicts</h2>\n";
  const FileText read =
      ReadRegularFile(dir.fd, "summary.txt", kLongestVerdicts, Links::kRefuse);
  if (read.outcome == FileRead::kMissing) {
    return html +
           "<p class=\"missing\">summary.txt is not in the folder: no "
           "verdict was kept here.</p>\n";
  }
  if (read.outcome != FileRead::kRead && read.outcome != FileRead::kTooLong) {
    return html + NotShown(read.outcome, "summary.txt");
  }
  html += "<pre class=\"verdict\">" + PreText(read.text) + "</pre>\n";
  if (read.outcome == FileRead::kTooLong) {
    html += "<p class=\"missing\">The first " +
            std::to_string(kLongestVerdicts >> 10) + " KiB of " +
            Link("summary.txt") + " only.</p>\n";
  } else {
    html += "<p>From " + Link("summary.txt") + ".</p>\n";
  }
  return html;
}

std::string RecordSection(const LabDir& dir) {
  std::string html = "<h2 id=\"record\">Record</h2>\n";
  const FileText read = ReadInLab(dir, "record.json");
  if (read.outcome != FileRead::kRead) {
    return html + NotShown(read.outcome, "record.json");
  }
  const std::string& text = read.text;
  const Json record = Json::parse(text, nullptr, false);
  if (record.is_discarded()) {
    return html + "<p class=\"missing\">" + Link("record.json") +
           " is not valid JSON.</p>\n";
  }
  html += "<p>From " + Link("record.json") +
          ": times in UTC, durations in their units.</p>\n";
  if (!record.is_object()) {
    return html + "<p><code>" + Html(record.dump()) + "</code></p>\n";
  }
  RecordReading reading;
  const auto processors = record.find("processors");
  if (processors != record.end() && processors->is_object()) {
    const auto online = processors->find("online");
    if (online != processors->end() && online->is_number() &&
        online->get<double>() > 0) {
      reading.processors = online->get<double>();
    }
  }
  return html + Record(record, reading);
}

// A number, with a unit or per cent after it or none, or "-" for none.
bool IsNumeric(const std::string& cell) {
  if (cell == "-") return true;
  if (cell.empty() || std::isspace(static_cast<unsigned char>(cell[0]))) {
    return false;
  }
  char* end = nullptr;
  std::strtod(cell.c_str(), &end);
  if (end == cell.c_str()) return false;
  const std::string unit = cell.substr(end - cell.c_str());
  for (const char* allowed :
       {"", "%", " %", " s", " ms", " \xc2\xb5s", " ns"}) {
    if (unit == allowed) return true;
  }
  return false;
}

// A table of the folder's as a table of the page, folded where long.
std::string TsvTable(const LabDir& dir, const std::string& name,
                     const std::string& what) {
  const FileText read = ReadInLab(dir, name);
  if (read.outcome != FileRead::kRead) return NotShown(read.outcome, name);
  const std::string& text = read.text;
  // Its size filled out, counted before anything is held.
  std::size_t lines = 0, width = 0;
  for (std::size_t from = 0; from < text.size(); ++lines) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    width = std::max<std::size_t>(
        width, 1 + std::count(text.begin() + from, text.begin() + end, '\t'));
    from = end + 1;
  }
  if (lines == 0) {
    return "<p class=\"missing\">" + Link(name) + " is empty.</p>\n";
  }
  if (width * lines > kMostCells) {
    return "<p class=\"missing\">" + Link(name) +
           " has too many cells to show here.</p>\n";
  }
  std::vector<std::vector<std::string>> rows;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rows.push_back(SplitFields(line, '\t'));
    from = end + 1;
  }
  for (auto& row : rows) row.resize(width);
  std::string table = "<div class=\"wide\"><table>\n";
  // A table wider than long is drawn down the page: a row per column, the
  // header's names on the left.
  const bool down = width > kWidestAcross && width > rows.size() - 1;
  const std::size_t drawnRows = down ? width : rows.size();
  const std::size_t cells = down ? rows.size() : width;
  for (std::size_t line = 0; line < drawnRows; ++line) {
    table += "<tr>";
    for (std::size_t at = 0; at < cells; ++at) {
      const std::string& cell = down ? rows[at][line] : rows[line][at];
      if ((down ? at : line) == 0) {
        table += "<th>" + Html(cell) + "</th>";
      } else {
        table += IsNumeric(cell) ? "<td class=\"n\">" : "<td>";
        table += Html(cell) + "</td>";
      }
    }
    table += "</tr>\n";
  }
  table += "</table></div>\n";
  return "<p>" + what + ", from " + Link(name) + ".</p>\n" +
         Folded(Html(name), drawnRows - 1, table);
}

std::string TablesSection(const LabDir& dir) {
  return "<h2 id=\"setups\">Tables</h2>\n" +
         TsvTable(dir, "summary.tsv", "Each set-up") +
         TsvTable(dir, "runs.tsv", "Each run");
}

std::string Unlisted(std::size_t count) {
  if (count == 0) return "";
  return "<p class=\"missing\">" + std::to_string(count) +
         " more entries are not listed.</p>\n";
}

std::string Figure(const std::string& name, const std::string& kind,
                   const std::string& caption) {
  return "<figure class=\"" + kind + "\"><a href=\"" + Href(name) +
         "\"><img src=\"" + Href(name) + "\" alt=\"" + Html(name) +
         "\"></a><figcaption>" + caption + "</figcaption></figure>\n";
}

bool IsSetupFigure(const std::string& name) {
  return name.compare(0, 8, "summary-") == 0 && EndsWith(name, ".svg");
}

// Each set-up's figure first, side by side where the screen is wide; the
// figure of all at once where it is wide enough to read, linked where not;
// then any other figure of the folder and its folders.
std::string FiguresSection(const LabDir& dir, const Listing& top) {
  std::vector<std::string> setups, others;
  bool whole = false;
  for (const std::string& name : top.files) {
    if (name == "summary.svg") {
      whole = true;
    } else if (IsSetupFigure(name)) {
      setups.push_back(name);
    } else if (EndsWith(name, ".svg")) {
      others.push_back(name);
    }
  }
  std::size_t unlisted = top.unlisted;
  for (const std::string& sub : top.folders) {
    if (sub == "reports" || sub == "models") continue;
    const Listing inner = List(dir, sub);
    unlisted += inner.unlisted;
    for (const std::string& name : inner.files) {
      if (EndsWith(name, ".svg")) others.push_back(sub + "/" + name);
    }
  }
  std::string html = "<h2 id=\"figures\">Figures</h2>\n";
  if (setups.empty() && !whole && others.empty()) {
    html += "<p class=\"missing\">No figure is in the folder.</p>\n";
  }
  if (!setups.empty()) {
    html += "<div class=\"setups\">\n";
    for (const std::string& name : setups) {
      html += Figure(name, "setup", Html(name));
    }
    html += "</div>\n";
  }
  if (whole) {
    // Folded: its panels are those above, the spread below them is more.
    html +=
        "<details class=\"whole\"><summary>summary.svg: every set-up in "
        "one figure, then the spread of each level's tallies</summary>\n" +
        Figure("summary.svg", "whole", Link("summary.svg")) + "</details>\n";
    html += "<p class=\"narrow\">" + Link("summary.svg") +
            ", every set-up in one figure with the spread of each level's "
            "tallies, is too wide for this screen: open it on its own.</p>\n";
  }
  for (const std::string& name : others) {
    html += Figure(name, "other", Html(name));
  }
  return html + Unlisted(unlisted);
}

// The files of reports/ or models/ by run: the output and its standard
// error side by side.
std::string RunsTable(const LabDir& dir, const std::string& sub,
                      const std::string& output, const std::string& what,
                      const std::string& title, const std::string& none) {
  std::string html = "<h2 id=\"" + sub + "\">" + title + "</h2>\n";
  const Listing listing = List(dir, sub);
  if (!listing.opened) {
    return html + "<p class=\"missing\">" + Html(sub) +
           "/ is not in the folder.</p>\n";
  }
  struct Step {
    std::string out, err, other;
  };
  std::map<std::string, Step> steps;
  std::vector<std::string> order;
  for (const std::string& name : listing.files) {
    std::string stem = name, kind = "other";
    if (EndsWith(name, output)) {
      stem = name.substr(0, name.size() - output.size());
      kind = "out";
    } else if (EndsWith(name, output + ".gz")) {
      // Kept compressed (--keep gz), beside its standard error all the same.
      stem = name.substr(0, name.size() - output.size() - 3);
      kind = "out";
    } else if (EndsWith(name, ".stderr")) {
      stem = name.substr(0, name.size() - 7);
      kind = "err";
    }
    if (steps.find(stem) == steps.end()) order.push_back(stem);
    Step& step = steps[stem];
    const std::string path = sub + "/" + name;
    (kind == "out" ? step.out : kind == "err" ? step.err : step.other) = path;
  }
  std::sort(order.begin(), order.end(), NaturalLess);
  if (order.empty()) {
    return html + "<p class=\"missing\">" + none + "</p>\n" +
           Unlisted(listing.unlisted);
  }
  html += "<table>\n<tr><th>" + what + "</th><th>standard error</th></tr>\n";
  for (const std::string& stem : order) {
    const Step& step = steps[stem];
    const std::string& out = step.out.empty() ? step.other : step.out;
    html += "<tr><td>" + (out.empty() ? Html(stem) + " (none)" : Link(out)) +
            "</td><td>" + (step.err.empty() ? "" : Link(step.err)) +
            "</td></tr>\n";
  }
  return html + "</table>\n" + Unlisted(listing.unlisted);
}

// The rest: the folder's own files and those of its folders but reports/
// and models/, which have their tables.
std::string FilesSection(const LabDir& dir, const Listing& top) {
  std::string html = "<h2 id=\"files\">Files</h2>\n<ul>\n";
  for (const std::string& name : top.files) {
    if (name == "index.html") continue;
    html += "<li>" + Link(name) + "</li>\n";
  }
  std::size_t unlisted = top.unlisted;
  for (const std::string& sub : top.folders) {
    if (sub == "reports" || sub == "models") continue;
    const Listing inner = List(dir, sub);
    unlisted += inner.unlisted;
    for (const std::string& name : inner.files) {
      html += "<li>" + Link(sub + "/" + name) + "</li>\n";
    }
  }
  return html + "</ul>\n" + Unlisted(unlisted);
}

std::string FolderName(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos || name.size() == 1
             ? name
             : name.substr(slash + 1);
}

const char kStyle[] =
    "body{font-family:'DejaVu Sans',sans-serif;margin:1.5em;color:#222;"
    "background:#fff;max-width:1200px}"
    "h1{font-size:1.5em;overflow-wrap:anywhere}h2{font-size:1.2em;"
    "margin-top:1.5em;border-bottom:1px solid #ccc}h3{font-size:1em;"
    "margin:1em 0 .3em}"
    "pre.verdict{white-space:pre-wrap;overflow-wrap:anywhere;"
    "font-size:.9em;background:#f6f6f6;border-left:4px solid #4575b4;"
    "padding:.6em .8em;margin:.5em 0}"
    "pre.verdict span{display:block;max-width:99ch}"
    ".f0c4{padding-left:4ch;text-indent:-4ch}.f2c2{padding-left:2ch}"
    ".f2c4{padding-left:4ch;text-indent:-2ch}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "th,td{border:1px solid #ccc;padding:2px 8px;text-align:left;"
    "vertical-align:top;overflow-wrap:normal}"
    "th{background:#eee}td.n{text-align:right;"
    "font-variant-numeric:tabular-nums}"
    "dl{display:grid;grid-template-columns:minmax(8em,max-content) "
    "minmax(0,1fr);gap:2px 1em;margin:.3em 0}"
    "dt{font-weight:bold;overflow-wrap:anywhere}dd{margin:0;"
    "overflow-wrap:anywhere}"
    ".item{background:#f0f0f0;border-radius:3px;padding:0 3px}"
    "details{margin:.5em 0}summary{cursor:pointer}"
    "figure{margin:1em 0}img{max-width:100%;height:auto;"
    "border:1px solid #ddd}"
    ".setups{display:grid;grid-template-columns:repeat(auto-fill,"
    "minmax(min(100%,560px),1fr));gap:1em}"
    ".setups figure{margin:0}.setups img{width:100%;max-width:560px}"
    "figcaption{overflow-wrap:anywhere}"
    ".narrow{display:none}"
    "@media (max-width:700px){body{margin:.5em}.whole{display:none}"
    ".narrow{display:block}dl{display:block}dd{margin:0 0 .3em 1em}}"
    // A name may be longer than a narrow screen, with nowhere to break.
    "a,li{overflow-wrap:anywhere}"
    ".missing{color:#a00}.wide{overflow-x:auto;max-width:100%}";

std::string Page(const LabDir& dir) {
  const std::string name = Html(FolderName(dir.path));
  const Listing top = List(dir, "");
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Phones lay the page out at their own width, not a desktop's.
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n<title>priority-lab: " +
      name + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  html += "<h1>priority-lab: " + name + "</h1>\n";
  const std::string now = UtcText();
  const std::string stamp = UtcStamp(now);
  html += "<p>What the lab found, and what it left in this folder; written " +
          Html(stamp.empty() ? now : stamp) +
          ", each file named here beside this page.</p>\n";
  html +=
      "<p><a href=\"#verdicts\">Verdicts</a> · <a href=\"#figures\">Figures</a>"
      " · <a href=\"#setups\">Tables</a>"
      " · <a href=\"#record\">Record</a> · <a href=\"#reports\">Reports</a>"
      " · <a href=\"#models\">Models</a> · <a href=\"#files\">Files</a></p>\n";
  // What was found first, then where and how it was measured.
  html += VerdictsSection(dir);
  html += FiguresSection(dir, top);
  html += TablesSection(dir);
  html += RecordSection(dir);
  html += RunsTable(dir, "reports", ".txt", "report", "Reports",
                    "No report is in the folder.");
  html += RunsTable(dir, "models", ".tsv", "model", "Models",
                    "No model is in the folder.");
  html += FilesSection(dir, top);
  return html + "</body>\n</html>\n";
}

}  // namespace

bool WriteIndexHtml(const LabDir& dir) {
  return WriteWholeInLabDir(dir, "index.html", Page(dir));
}
