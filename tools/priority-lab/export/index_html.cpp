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

std::string Scalar(const Json& value) {
  if (value.is_string()) return Html(value.get<std::string>());
  return Html(value.dump());
}

std::string Value(const Json& value, int depth);

// An array of objects of scalars, as a table with a column per key.
bool IsTable(const Json& array) {
  if (array.empty()) return false;
  for (const Json& item : array) {
    if (!item.is_object() || item.empty()) return false;
    for (const auto& field : item.items()) {
      if (!IsScalar(field.value())) return false;
    }
  }
  return true;
}

std::string Table(const Json& array) {
  std::vector<std::string> keys;
  for (const Json& item : array) {
    for (const auto& field : item.items()) {
      if (std::find(keys.begin(), keys.end(), field.key()) == keys.end()) {
        keys.push_back(field.key());
      }
    }
  }
  std::string html = "<table>\n<tr>";
  for (const std::string& key : keys) html += "<th>" + Html(key) + "</th>";
  html += "</tr>\n";
  for (const Json& item : array) {
    html += "<tr>";
    for (const std::string& key : keys) {
      const auto at = item.find(key);
      html +=
          "<td>" + (at == item.end() ? std::string() : Scalar(*at)) + "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</table>\n";
}

std::string Value(const Json& value, int depth) {
  if (IsScalar(value)) return Scalar(value);
  if (depth >= kDeepestDrawn) return "<code>" + Html(value.dump()) + "</code>";
  if (value.empty()) return value.is_object() ? "{}" : "[]";
  if (value.is_object()) {
    std::string html = "<dl>\n";
    for (const auto& field : value.items()) {
      html += "<dt>" + Html(field.key()) + "</dt><dd>" +
              Value(field.value(), depth + 1) + "</dd>\n";
    }
    return html + "</dl>\n";
  }
  // Each item marked off, so that words with spaces in them (a command
  // line's) stay told apart.
  if (std::all_of(value.begin(), value.end(), IsScalar)) {
    std::string html;
    for (const Json& item : value) {
      html += std::string(html.empty() ? "" : " ") + "<span class=\"item\">" +
              Scalar(item) + "</span>";
    }
    return html;
  }
  if (IsTable(value)) return Table(value);
  std::string html = "<ol>\n";
  for (const Json& item : value) {
    html += "<li>" + Value(item, depth + 1) + "</li>\n";
  }
  return html + "</ol>\n";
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
  html += "<p>From " + Link("record.json") + ".</p>\n";
  if (!record.is_object()) return html + "<p>" + Value(record, 0) + "</p>\n";
  return html + "<div class=\"wide\">" + Value(record, 0) + "</div>\n";
}

bool IsNumber(const std::string& cell) {
  if (cell.empty()) return false;
  char* end = nullptr;
  std::strtod(cell.c_str(), &end);
  return end == cell.c_str() + cell.size() &&
         !std::isspace(static_cast<unsigned char>(cell[0]));
}

std::string SummarySection(const LabDir& dir) {
  std::string html = "<h2 id=\"setups\">Set-ups</h2>\n";
  const FileText read = ReadInLab(dir, "summary.tsv");
  if (read.outcome != FileRead::kRead) {
    return html + NotShown(read.outcome, "summary.tsv");
  }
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
    return html + "<p class=\"missing\">" + Link("summary.tsv") +
           " is empty.</p>\n";
  }
  if (width * lines > kMostCells) {
    return html + "<p class=\"missing\">" + Link("summary.tsv") +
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
  html += "<p>From " + Link("summary.tsv") + ".</p>\n<div class=\"wide\">";
  html += "<table>\n";
  // A table wider than long is drawn down the page: a row per column, the
  // header's names on the left.
  const bool down = width > kWidestAcross && width > rows.size() - 1;
  const std::size_t drawnRows = down ? width : rows.size();
  const std::size_t cells = down ? rows.size() : width;
  for (std::size_t line = 0; line < drawnRows; ++line) {
    html += "<tr>";
    for (std::size_t at = 0; at < cells; ++at) {
      const std::string& cell = down ? rows[at][line] : rows[line][at];
      if ((down ? at : line) == 0) {
        html += "<th>" + Html(cell) + "</th>";
      } else {
        html += IsNumber(cell) ? "<td class=\"n\">" : "<td>";
        html += Html(cell) + "</td>";
      }
    }
    html += "</tr>\n";
  }
  return html + "</table></div>\n";
}

bool EndsWith(const std::string& name, const std::string& end) {
  return name.size() > end.size() &&
         name.compare(name.size() - end.size(), end.size(), end) == 0;
}

std::string Unlisted(std::size_t count) {
  if (count == 0) return "";
  return "<p class=\"missing\">" + std::to_string(count) +
         " more entries are not listed.</p>\n";
}

std::string FiguresSection(const LabDir& dir, const Listing& top) {
  std::vector<std::string> figures;
  for (const std::string& name : top.files) {
    if (EndsWith(name, ".svg")) figures.push_back(name);
  }
  // summary.svg first: the figure of every set-up.
  std::stable_partition(
      figures.begin(), figures.end(),
      [](const std::string& n) { return n == "summary.svg"; });
  std::size_t unlisted = top.unlisted;
  for (const std::string& sub : top.folders) {
    if (sub == "reports" || sub == "models") continue;
    const Listing inner = List(dir, sub);
    unlisted += inner.unlisted;
    for (const std::string& name : inner.files) {
      if (EndsWith(name, ".svg")) figures.push_back(sub + "/" + name);
    }
  }
  std::string html = "<h2 id=\"figures\">Figures</h2>\n";
  if (figures.empty()) {
    html += "<p class=\"missing\">No figure is in the folder.</p>\n";
  }
  for (const std::string& name : figures) {
    html += "<figure><a href=\"" + Href(name) + "\"><img src=\"" + Href(name) +
            "\" alt=\"" + Html(name) + "\"></a><figcaption>" + Html(name) +
            "</figcaption></figure>\n";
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
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.5em;"
    "border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "th,td{border:1px solid #ccc;padding:2px 8px;text-align:left;"
    "vertical-align:top;overflow-wrap:normal}"
    "th{background:#eee}td.n{text-align:right;"
    "font-variant-numeric:tabular-nums}"
    "dl{display:grid;grid-template-columns:max-content auto;gap:2px 1em;"
    "margin:.3em 0}"
    "dt{font-weight:bold}dd{margin:0;overflow-wrap:anywhere}"
    ".item{background:#f0f0f0;border-radius:3px;padding:0 3px}"
    "figure{margin:1em 0}img{max-width:100%;height:auto;"
    "border:1px solid #ddd}"
    ".missing{color:#a00}.wide{overflow-x:auto}";

std::string Page(const LabDir& dir) {
  const std::string name = Html(FolderName(dir.path));
  const Listing top = List(dir, "");
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>priority-lab: " +
      name + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  html += "<h1>priority-lab: " + name + "</h1>\n";
  html += "<p>What the lab left in this folder, written " + UtcText() +
          "; each file named here is beside this page.</p>\n";
  html +=
      "<p><a href=\"#figures\">Figures</a> · <a href=\"#setups\">Set-ups</a>"
      " · <a href=\"#record\">Record</a> · <a href=\"#reports\">Reports</a>"
      " · <a href=\"#models\">Models</a> · <a href=\"#files\">Files</a></p>\n";
  // What was found first, then where and how it was measured.
  html += FiguresSection(dir, top);
  html += SummarySection(dir);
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
