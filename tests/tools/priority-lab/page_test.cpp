// SPDX-License-Identifier: MIT
// The lab's index.html: what it shows of a folder, that no name or value
// from the folder can add markup to it, that it says what is missing, and
// that a real browser opens a real lab's page with every image drawn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "export/index_html.h"
#include "folder.h"
#include "io/messages.h"
#include "percent.h"
#include "plot/summary_svg.h"
#include "read_file.h"
#include "subprocess.h"
#include "support/runs_fixture.h"
#ifdef LAB_PAGE_PNG
#include "support/lab_run.h"
#include "support/png_colours.h"
#endif

namespace {

namespace fs = std::filesystem;

void Put(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// A lab's folder as OpenLabDir makes it, with files put in by hand.
struct LabFolder {
  Folder folder;
  std::string path = folder / "lab";
  LabDir dir;
  LabFolder() {
    std::string error;
    EXPECT_TRUE(OpenLabDir(path, false, dir, error)) << error;
  }
  ~LabFolder() {
    for (const int fd : {dir.fd, dir.reports, dir.models}) {
      if (fd >= 0) close(fd);
    }
  }
  void Put(const std::string& name, const std::string& text) const {
    ::Put(path + "/" + name, text);
  }
  std::string Page() const {
    EXPECT_TRUE(WriteIndexHtml(dir));
    return ReadFile(path + "/index.html");
  }
};

// The targets of every href and src, decoded, relative to the page.
std::vector<std::string> Targets(const std::string& page) {
  std::vector<std::string> targets;
  for (const char* attribute : {" href=\"", " src=\""}) {
    const std::size_t length = std::strlen(attribute);
    for (std::size_t at = page.find(attribute); at != std::string::npos;
         at = page.find(attribute, at + 1)) {
      const std::size_t end = page.find('"', at + length);
      if (end == std::string::npos) break;
      // The page's own sections are no file.
      if (page[at + length] == '#') continue;
      targets.push_back(
          PercentDecoded(page.substr(at + length, end - at - length)));
    }
  }
  return targets;
}

// A tag's attributes, as the page writes them: each ` NAME="VALUE"` with a
// value without quotes or markup, NAME one of the page's own.
bool OwnAttributes(std::string rest) {
  static const std::set<std::string> kNames = {"lang", "charset", "href",
                                               "src",  "alt",     "class",
                                               "id",   "name",    "content"};
  while (!rest.empty()) {
    const std::size_t equals = rest.find("=\"");
    if (rest[0] != ' ' || equals == std::string::npos ||
        kNames.count(rest.substr(1, equals - 1)) == 0) {
      return false;
    }
    const std::size_t close = rest.find('"', equals + 2);
    if (close == std::string::npos) return false;
    rest.erase(0, close + 1);
  }
  return true;
}

// Every tag is one of the page's own, and every attribute one of its own
// with a quoted value that holds no markup, and no < or > stands outside a
// tag (the style sheet has neither): a page a name could add to fails here.
void ExpectOnlyOwnMarkup(const std::string& page) {
  static const std::set<std::string> kTags = {
      "html", "head", "meta",   "title", "style",   "body",
      "h1",   "h2",   "p",      "a",     "table",   "tr",
      "th",   "td",   "dl",     "dt",    "dd",      "ol",
      "ul",   "li",   "figure", "img",   "code",    "figcaption",
      "div",  "span", "h3",     "pre",   "details", "summary"};
  const std::string opening = "<!DOCTYPE html>\n";
  ASSERT_EQ(page.compare(0, opening.size(), opening), 0);
  std::size_t tags = 0;
  for (std::size_t at = opening.size(); at < page.size();) {
    const std::size_t open = page.find_first_of("<>", at);
    if (open == std::string::npos) break;
    ASSERT_EQ(page[open], '<') << page.substr(open, 80);
    const std::size_t close = page.find_first_of("<>", open + 1);
    ASSERT_NE(close, std::string::npos);
    ASSERT_EQ(page[close], '>') << page.substr(open, 80);
    const std::string tag = page.substr(open + 1, close - open - 1);
    const std::size_t from = tag[0] == '/' ? 1 : 0;
    const std::size_t space = std::min(tag.find(' '), tag.size());
    EXPECT_EQ(kTags.count(tag.substr(from, space - from)), 1u) << tag;
    EXPECT_TRUE(from == 0 ? OwnAttributes(tag.substr(space))
                          : space == tag.size())
        << tag;
    ++tags;
    at = close + 1;
  }
  EXPECT_GT(tags, 20u);
}

// Markup, both quotes and an ampersand, and no slash: a file name can hold
// it.
constexpr char kHostile[] = "\"><img src=x onerror=alert('&')><script>";
constexpr char kHostileText[] =
    "&quot;&gt;&lt;img src=x onerror=alert(&apos;&amp;&apos;)&gt;&lt;"
    "script&gt;";
constexpr char kHostileHref[] =
    "%22%3E%3Cimg%20src%3Dx%20onerror%3Dalert%28%27%26%27%29%3E%3Cscript%3E";

struct HostileCase {
  const char* name;
  const char* file;     // put into the folder ("" for none)
  const char* content;  // its content; $ stands for the hostile text
  const char* shown;    // the page holds this; $ for the escaped text
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string With(std::string text, const std::string& by) {
  for (std::size_t at; (at = text.find('$')) != std::string::npos;) {
    text.replace(at, 1, by);
  }
  return text;
}

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, IsShownAsTextAndAddsNoMarkup) {
  const HostileCase& c = GetParam();
  LabFolder lab;
  // The hostile text as JSON writes it, for the record's cases.
  const std::string json = "\\\"><img src=x onerror=alert('&')><script>";
  const bool inJson = std::string(c.file) == "record.json";
  const std::string file = With(c.file, kHostile);
  if (!file.empty()) {
    if (file.find('/') != std::string::npos &&
        file.compare(0, 8, "reports/") != 0 &&
        file.compare(0, 7, "models/") != 0) {
      fs::create_directories(lab.path + "/" + file.substr(0, file.rfind('/')));
    }
    lab.Put(file, With(c.content, inJson ? json : kHostile));
  }
  const std::string page = lab.Page();
  EXPECT_EQ(page.find(kHostile), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find(With(c.shown, kHostileText)), std::string::npos) << page;
  ExpectOnlyOwnMarkup(page);
  for (const std::string& target : Targets(page)) {
    EXPECT_TRUE(fs::exists(lab.path + "/" + target)) << target;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, Hostile,
    ::testing::Values(
        HostileCase{"RecordKey", "record.json", R"({"$": 1})",
                    "<dt>$</dt><dd>1</dd>"},
        HostileCase{"RecordValue", "record.json", R"({"command": "$"})",
                    "<dt>command</dt><dd>$</dd>"},
        HostileCase{"RecordNestedValue", "record.json",
                    R"({"a": {"b": ["$", 2]}})",
                    "<dt>b</dt><dd><span class=\"item\">$</span> <span "
                    "class=\"item\">2</span></dd>"},
        HostileCase{"RecordTableCell", "record.json",
                    R"({"setups": [{"name": "$", "ran": true}]})",
                    "<td>$</td><td>yes</td>"},
        HostileCase{"Verdicts", "summary.txt", "p1: rose strictly\n$\n",
                    "<pre class=\"verdict\">p1: rose strictly\n$\n</pre>"},
        HostileCase{"SummaryHeader", "summary.tsv", "$\tb\n1\t2\n",
                    "<th>$</th><th>b</th>"},
        HostileCase{"SummaryCell", "summary.tsv", "a\tb\n$\t2\n",
                    "<td>$</td><td class=\"n\">2</td>"},
        HostileCase{"ReportName", "reports/$-1.txt", "report",
                    ">reports/$-1.txt</a>"},
        HostileCase{"StandardErrorName", "reports/$-1.stderr", "oops",
                    ">reports/$-1.stderr</a>"},
        HostileCase{"ModelName", "models/$.tsv", "model", ">models/$.tsv</a>"},
        HostileCase{"FigureName", "$.svg", "<svg/>", "<figcaption>$.svg"},
        HostileCase{"SetupFigureName", "summary-$.svg", "<svg/>",
                    "<figure class=\"setup\"><a href=\"./summary-%22%3E%3Cimg"
                    "%20src%3Dx%20onerror%3Dalert%28%27%26%27%29%3E%3Cscript%3E"
                    ".svg\"><img src=\"./summary-%22%3E%3Cimg%20src%3Dx%20"
                    "onerror%3Dalert%28%27%26%27%29%3E%3Cscript%3E.svg\" "
                    "alt=\"summary-$.svg\"></a><figcaption>summary-$.svg"
                    "</figcaption>"},
        HostileCase{"FigureInAFolder", "figures/$.svg", "<svg/>",
                    "alt=\"figures/$.svg\""},
        HostileCase{"FileInAFolder", "figures/$.tsv", "x",
                    "<li><a href=\"./figures/%22%3E%3Cimg%20src%3Dx%20onerror%"
                    "3Dalert%28%27%26%27%29%3E%3Cscript%3E.tsv\">figures/$.tsv"
                    "</a></li>"}));

// A link is the name percent-encoded, so the browser finds the very file.
TEST(LabPage, LinksAHostileNameByItsPercentEncoding) {
  LabFolder lab;
  lab.Put(std::string("reports/") + kHostile + "-1.txt", "report");
  const std::string page = lab.Page();
  EXPECT_NE(
      page.find(std::string("href=\"./reports/") + kHostileHref + "-1.txt\""),
      std::string::npos)
      << page;
}

// A percent sign in a name is encoded like any byte: a name holding %41
// links to itself, not to the name with an A there (which may be another
// file, or none).
struct PercentCase {
  const char* name;
  std::string file;  // put into the folder, beside its look-alike
  std::string href;  // its link
};

void PrintTo(const PercentCase& c, std::ostream* os) { *os << c.name; }

class PercentName : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentName, LinksToThatVeryFile) {
  const PercentCase& c = GetParam();
  LabFolder lab;
  if (c.file.find('/') != std::string::npos &&
      c.file.compare(0, 8, "reports/") != 0) {
    fs::create_directories(lab.path + "/" +
                           c.file.substr(0, c.file.rfind('/')));
  }
  lab.Put(c.file, "the file named");
  // The name its link would decode to, were the % left as it is.
  lab.Put("reports/aA-1.txt", "another file");
  const std::string page = lab.Page();
  EXPECT_NE(page.find("href=\"" + c.href + "\""), std::string::npos) << page;
  for (const std::string& target : Targets(page)) {
    EXPECT_TRUE(fs::exists(lab.path + "/" + target)) << target;
  }
  EXPECT_EQ(PercentDecoded(c.href), "./" + c.file);
  ExpectOnlyOwnMarkup(page);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PercentName,
    ::testing::Values(PercentCase{"AReport", "reports/a%41-1.txt",
                                  "./reports/a%2541-1.txt"},
                      PercentCase{"AFigure", "b%2F.svg", "./b%252F.svg"},
                      PercentCase{"AFileInAFolder", "figures/%%41.tsv",
                                  "./figures/%25%2541.tsv"},
                      PercentCase{"APercentSignLast", "reports/c-1.txt%",
                                  "./reports/c-1.txt%25"}),
    CaseName());

// Bytes that are no text, and controls that could steer a terminal, are
// replaced; their links still name the file byte for byte.
TEST(LabPage, ReplacesBytesThatAreNoText) {
  LabFolder lab;
  const std::string name = "run\x1b[31m\xff\x01-1.txt";
  lab.Put("reports/" + name, "report");
  lab.Put("record.json", R"({"kernel": "6.1\u001b[2J"})");
  const std::string page = lab.Page();
  EXPECT_EQ(page.find('\x1b'), std::string::npos);
  EXPECT_EQ(page.find('\xff'), std::string::npos);
  EXPECT_EQ(page.find('\x01'), std::string::npos);
  EXPECT_NE(page.find(">reports/run\xef\xbf\xbd[31m\xef\xbf\xbd\xef\xbf\xbd-1"
                      ".txt</a>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<dd>6.1\xef\xbf\xbd[2J</dd>"), std::string::npos);
  EXPECT_NE(page.find("href=\"./reports/run%1B%5B31m%FF%01-1.txt\""),
            std::string::npos);
  ExpectOnlyOwnMarkup(page);
}

struct MissingCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, content
  bool withoutReports;                                     // reports/ removed
  std::vector<std::string> said;
  bool recordAFifo = false;  // record.json a FIFO without a writer
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class Missing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(Missing, IsNamedOnThePage) {
  const MissingCase& c = GetParam();
  LabFolder lab;
  if (c.withoutReports) fs::remove(lab.path + "/reports");
  if (c.recordAFifo) {
    ASSERT_EQ(mkfifo((lab.path + "/record.json").c_str(), 0644), 0);
  }
  for (const auto& file : c.files) lab.Put(file.first, file.second);
  const std::string page = lab.Page();
  for (const std::string& said : c.said) {
    EXPECT_NE(page.find(said), std::string::npos) << said << "\n" << page;
  }
  ExpectOnlyOwnMarkup(page);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Missing,
    ::testing::Values(
        MissingCase{
            "Nothing",
            {},
            false,
            {"summary.txt is not in the folder: no verdict was kept here.",
             "record.json is not in the folder.",
             "summary.tsv is not in the folder.", "No figure is in the folder.",
             "No report is in the folder.", "No model is in the folder."}},
        MissingCase{"RecordNotJson",
                    {{"record.json", "{\"start\": \"2026-"}},
                    false,
                    {"<a href=\"./record.json\">record.json</a> is not valid "
                     "JSON."}},
        MissingCase{"RecordTooLong",
                    {{"record.json", "[" + std::string(5u << 20, ' ') + "]"}},
                    false,
                    {"<a href=\"./record.json\">record.json</a> is too long "
                     "to show here."}},
        // A row of a million columns over a million short rows: four MiB
        // that would fill out to a million million cells.
        MissingCase{"SummaryTooManyCells",
                    {{"summary.tsv", std::string(1u << 20, '\t') + "\n" +
                                         std::string(1u << 20, '\n')}},
                    false,
                    {"<a href=\"./summary.tsv\">summary.tsv</a> has too many "
                     "cells to show here."}},
        MissingCase{"SummaryEmpty",
                    {{"summary.tsv", ""}},
                    false,
                    {"<a href=\"./summary.tsv\">summary.tsv</a> is empty."}},
        MissingCase{
            "ReportsFolder", {}, true, {"reports/ is not in the folder."}},
        // Its first 256 KiB shown, and said to be only that.
        MissingCase{"VerdictsTooLong",
                    {{"summary.txt", std::string(300u << 10, 'v')}},
                    false,
                    {"<pre class=\"verdict\">" + std::string(256u << 10, 'v') +
                         "</pre>",
                     "The first 256 KiB of <a href=\"./summary.txt\">"
                     "summary.txt</a> only."}},
        // Refused at once, not waited on for a writer.
        MissingCase{"RecordAFifo",
                    {},
                    false,
                    {"record.json could not be read."},
                    true}));

// The record in its own order and in readable units: times in UTC, a load
// average with two decimals and its ratio to the processors, sizes in
// binary units beside the bytes, a list of objects as one table.
TEST(LabPage, ShowsTheRecordInItsOwnOrderInReadableUnits) {
  LabFolder lab;
  lab.Put("record.json", R"({
    "start": "2026-12-20T18:00:00Z",
    "end": "2026-12-20T18:05:00Z",
    "kernel": {"release": "6.1.0", "sched_rt_runtime_us": 950000,
               "base_slice_ns": 3000000, "steal_percent": 1.5},
    "processors": {"online": 4},
    "load": [0.5, 1.25, 2],
    "load_average": {"start": [4.1416015625, 8, 7.85]},
    "programs": {"lab": {"size": 22892960, "modified": "2026-12-20T17:59:01Z"}},
    "limits": {"timeout_s": 600},
    "setups": [{"name": "p1-nice0", "ran": true},
               {"name": "p1-rr", "ran": false, "why": "needs CAP_SYS_NICE"}],
    "empty": {},
    "nothing": null
  })");
  const std::string page = lab.Page();
  const std::size_t start = page.find("<dt>start</dt>");
  const std::size_t end = page.find("<dt>end</dt>");
  ASSERT_NE(start, std::string::npos) << page;
  ASSERT_NE(end, std::string::npos) << page;
  EXPECT_LT(start, end);  // as the file has them, not sorted
  for (const char* shown :
       {"<dd>2026-12-20 18:00:00 UTC</dd>", "<h3>kernel</h3>",
        "<dt>release</dt><dd>6.1.0</dd>",
        "<dt>sched_rt_runtime_us</dt><dd>950000 \xc2\xb5s (0.95 s)</dd>",
        "<dt>base_slice_ns</dt><dd>3000000 ns (3 ms)</dd>",
        "<dt>steal_percent</dt><dd>1.5 %</dd>",
        "<dt>load</dt><dd><span class=\"item\">0.50</span> <span "
        "class=\"item\">1.25</span> <span class=\"item\">2.00</span> (1, 5 "
        "and 15 minutes); per processor 0.12 0.31 0.50 of 4</dd>",
        "<dt>start</dt><dd><span class=\"item\">4.14</span> <span "
        "class=\"item\">8.00</span> <span class=\"item\">7.85</span> (1, 5 "
        "and 15 minutes); per processor 1.04 2.00 1.96 of 4</dd>",
        "<dt>lab.size</dt><dd>21.8 MiB (22892960 bytes)</dd>",
        "<dt>lab.modified</dt><dd>2026-12-20 17:59:01 UTC</dd>",
        "<dt>timeout_s</dt><dd>600 s</dd>",
        "<tr><th>name</th><th>ran</th><th>why</th></tr>",
        "<tr><td>p1-nice0</td><td>yes</td><td class=\"n\">-</td></tr>",
        "<tr><td>p1-rr</td><td>no</td><td>needs CAP_SYS_NICE</td></tr>",
        "<dt>empty</dt><dd>-</dd>", "<dt>nothing</dt><dd>-</dd>"}) {
    EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
  }
  // No table within a list: the record's objects are flattened.
  EXPECT_EQ(page.find("<dd><dl>"), std::string::npos);
  EXPECT_EQ(page.find("<dd><table>"), std::string::npos);
}

struct SummaryCase {
  const char* name;
  std::string tsv;
  std::vector<std::string> shown;  // in this order
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class Summary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, IsATableOfItsCells) {
  LabFolder lab;
  lab.Put("summary.tsv", GetParam().tsv);
  const std::string page = lab.Page();
  std::size_t after = 0;
  for (const std::string& shown : GetParam().shown) {
    const std::size_t at = page.find(shown, after);
    ASSERT_NE(at, std::string::npos) << shown << "\n" << page;
    after = at + shown.size();
  }
  ExpectOnlyOwnMarkup(page);
}

// Thirteen columns: the row's name, it with a b, then 1 to 11.
std::string Wide(const std::string& row) {
  std::string line = row + "\t" + row + "b";
  for (int column = 1; column <= 11; ++column) {
    line += std::string("\t") + (row == "setup" ? "c" : "") +
            std::to_string(column);
  }
  return line + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Tables, Summary,
    ::testing::Values(
        SummaryCase{"Across",
                    "setup\trose\tIDLE\nq1-nice0\t12 of 15\t126\r\n"
                    "p2\t0 of 3\t-4.5\n",
                    {"<tr><th>setup</th><th>rose</th><th>IDLE</th></tr>",
                     "<tr><td>q1-nice0</td><td>12 of 15</td><td "
                     "class=\"n\">126</td></tr>",
                     "<tr><td>p2</td><td>0 of 3</td><td "
                     "class=\"n\">-4.5</td></tr>"}},
        SummaryCase{"RaggedRowsPadded",
                    "a\tb\tc\n1\n2\t3\t4\t5\n",
                    {"<tr><th>a</th><th>b</th><th>c</th><th></th></tr>",
                     "<tr><td class=\"n\">1</td><td></td><td></td><td></td>"
                     "</tr>"}},
        // A missing value among numbers is aligned as they are.
        SummaryCase{"MissingValuesAlignedAsNumbers",
                    "setup\tIDLE_deviation\tshare\trose\n"
                    "p1\t-\t12.5 %\t5 of 5\n",
                    {"<tr><td>p1</td><td class=\"n\">-</td><td "
                     "class=\"n\">12.5 %</td><td>5 of 5</td></tr>"}},
        // A table of more than eight rows is folded, its rows counted.
        SummaryCase{
            "LongFolded",
            [] {
              std::string tsv = "setup\truns\n";
              for (int row = 1; row <= 9; ++row) {
                tsv += "p" + std::to_string(row) + "\t5\n";
              }
              return tsv;
            }(),
            {"<details><summary>summary.tsv: 9 rows</summary>",
             "<tr><td>p9</td><td class=\"n\">5</td></tr>", "</details>"}},
        // Wider than long: a row per column, the set-ups side by side.
        SummaryCase{"Down",
                    Wide("setup") + Wide("p1") + Wide("p2"),
                    {"<tr><th>setup</th><td>p1</td><td>p2</td></tr>",
                     "<tr><th>setupb</th><td>p1b</td><td>p2b</td></tr>",
                     "<tr><th>c1</th><td class=\"n\">1</td><td "
                     "class=\"n\">1</td></tr>",
                     "<tr><th>c11</th><td class=\"n\">11</td><td "
                     "class=\"n\">11</td></tr>"}}));

// A report, not a dump: the verdicts first, then each set-up's figure side
// by side, the figure of all (said to be too wide on a narrow screen), then
// the tables, the record, the runs' files.
TEST(LabPage, ReadsAsAReportVerdictsFirst) {
  LabFolder lab;
  lab.Put("summary.txt", "p1-nice0: rose strictly in 5 of 5 runs\n");
  lab.Put("summary.tsv", "setup\truns\np1-nice0\t5\n");
  lab.Put("record.json", R"({"ended": "2026-12-20T18:05:00Z"})");
  for (const char* figure : {"summary.svg", "summary-p2-nice0.svg",
                             "summary-p1-nice0.svg", "other.svg"}) {
    lab.Put(figure, "<svg/>");
  }
  lab.Put("reports/p1-nice0-1.txt", "report");
  const std::string page = lab.Page();
  std::size_t after = 0;
  for (const char* next :
       {"<h2 id=\"verdicts\">",
        "<pre class=\"verdict\">p1-nice0: rose strictly in 5 of 5 runs\n</pre>",
        "<h2 id=\"figures\">", "<div class=\"setups\">",
        "<img src=\"./summary-p1-nice0.svg\"",
        "<img src=\"./summary-p2-nice0.svg\"", "</div>",
        "<details class=\"whole\"><summary>summary.svg: every set-up in one "
        "figure, then the spread of each level's tallies</summary>",
        "<figure class=\"whole\"><a href=\"./summary.svg\">", "</details>",
        "<p class=\"narrow\"><a href=\"./summary.svg\">summary.svg</a>",
        "<figure class=\"other\"><a href=\"./other.svg\">",
        "<h2 id=\"setups\">Tables</h2>", "<td>p1-nice0</td>",
        "<h2 id=\"record\">", "<dd>2026-12-20 18:05:00 UTC</dd>",
        "<h2 id=\"reports\">"}) {
    const std::size_t at = page.find(next, after);
    ASSERT_NE(at, std::string::npos) << next << "\n" << page;
    after = at;
  }
  // When it was written, in UTC as the record's times.
  const std::size_t written = page.find("; written ");
  ASSERT_NE(written, std::string::npos);
  const std::string when = page.substr(written + 10, 23);
  EXPECT_EQ(when.substr(10, 1) + when.substr(19), "  UTC") << when;
  // Phones lay it out at their own width.
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, "
                      "initial-scale=1\">"),
            std::string::npos);
  ExpectOnlyOwnMarkup(page);
}

// The lab's lines of 99 columns joined again into their paragraphs, each
// hung under its first line, so that a narrow screen wraps them once: a
// set-up's heading, its verdict and a warning; a warning of one line, the
// title and the blank lines as they were.
TEST(LabPage, VerdictsJoinTheLabsWrappedLines) {
  LabFolder lab;
  lab.Put("summary.txt",
          "priority-lab: what each set-up came to\n"
          "\n"
          "p2-nice0: processors 2 (4,6), nice 0,\n"
          "    account root\n"
          "  Rose strictly in 1 of 6 runs read. The\n"
          "  balancer split the levels 4+3.\n"
          "\n"
          "warnings:\n"
          "  warning (runs): 5 runs per set-up;\n"
          "    from the command line (-n).\n"
          "  warning (load): the load average was 2.\n");
  const std::string page = lab.Page();
  EXPECT_NE(page.find("<pre class=\"verdict\">priority-lab: what each set-up "
                      "came to\n\n<span class=\"f0c4\">p2-nice0: processors 2 "
                      "(4,6), nice 0, account root</span><span "
                      "class=\"f2c2\">Rose strictly in 1 of 6 runs read. The "
                      "balancer split the levels 4+3.</span>\nwarnings:\n"
                      "<span class=\"f2c4\">warning (runs): 5 runs per "
                      "set-up; from the command line (-n).</span>  warning "
                      "(load): the load average was 2.\n</pre>"),
            std::string::npos)
      << page;
  // Each class has its hanging indent in the style sheet.
  for (const char* rule :
       {".f0c4{padding-left:4ch;text-indent:-4ch}", ".f2c2{padding-left:2ch}",
        ".f2c4{padding-left:4ch;text-indent:-2ch}"}) {
    EXPECT_NE(page.find(rule), std::string::npos) << rule;
  }
  ExpectOnlyOwnMarkup(page);
}

// Runs in their order, run 2 before run 10, each beside its standard error.
TEST(LabPage, ListsReportsInRunOrderBesideTheirStandardError) {
  LabFolder lab;
  for (const char* name :
       {"reports/a-10.txt", "reports/a-2.txt", "reports/a-2.stderr",
        "reports/b-1.txt", "models/a.tsv", "models/a.stderr"}) {
    lab.Put(name, "x");
  }
  const std::string page = lab.Page();
  const std::string two =
      "<tr><td><a href=\"./reports/a-2.txt\">reports/a-2.txt</a></td>"
      "<td><a href=\"./reports/a-2.stderr\">reports/a-2.stderr</a></td></tr>";
  const std::string ten =
      "<tr><td><a href=\"./reports/a-10.txt\">reports/a-10.txt</a></td><td>"
      "</td></tr>";
  const std::string model =
      "<tr><td><a href=\"./models/a.tsv\">models/a.tsv</a></td>"
      "<td><a href=\"./models/a.stderr\">models/a.stderr</a></td></tr>";
  ASSERT_NE(page.find(two), std::string::npos) << page;
  ASSERT_NE(page.find(ten), std::string::npos) << page;
  EXPECT_NE(page.find(model), std::string::npos) << page;
  EXPECT_LT(page.find(two), page.find(ten));
  EXPECT_LT(page.find(ten), page.find("reports/b-1.txt"));
}

// The page is made new, as every file of the lab's: one already there is
// kept as it was.
TEST(LabPage, NeverReplacesAFileAlreadyThere) {
  LabFolder lab;
  lab.Put("index.html", "mine");
  SetProgramName("priority-lab");  // as the lab's main names it
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteIndexHtml(lab.dir));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("priority-lab: " + lab.path + "/index.html: File exists"),
            std::string::npos)
      << err;
  EXPECT_EQ(ReadFile(lab.path + "/index.html"), "mine");
}

// The lab on the stand-in, two runs under one set-up, into dir.
// The lab on the stand-in, two runs under each default nice, into dir;
// program names the stand-in as priority-trace.
RunResult RunLab(const std::string& dir, const std::string& words,
                 const Folder& state,
                 const std::string& program = LAB_STAND_IN) {
  RunOptions options;
  options.environment = {"LAB_STAND_IN=" + words,
                         "LAB_STAND_IN_STATE=" + state.path()};
  return RunProgram({PRIORITY_LAB, "-n", "2", "-o", dir, "--processors", "1",
                     "--program", program, "--levels", LAB_STAND_IN},
                    options);
}

std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files.push_back(fs::relative(entry.path(), dir).string());
    }
  }
  return files;
}

// Every file a real lab wrote, but the page itself, is linked from it, and
// every link leads to one of them.
TEST(LabPage, OfARealLabLinksEveryFileItWrote) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab = RunLab(dir, "fail-at=2", state);
  EXPECT_EQ(lab.exitCode, 1) << lab.out << lab.err;
  const std::string page = ReadFile(dir + "/index.html");
  ASSERT_FALSE(page.empty()) << lab.err;
  std::set<std::string> targets;
  for (const std::string& target : Targets(page)) {
    ASSERT_EQ(target.compare(0, 2, "./"), 0) << target;
    targets.insert(target.substr(2));
    EXPECT_TRUE(fs::is_regular_file(dir + "/" + target)) << target;
  }
  std::size_t files = 0;
  for (const std::string& file : FilesUnder(dir)) {
    if (file == "index.html") continue;
    ++files;
    EXPECT_EQ(targets.count(file), 1u) << file << " is not linked";
  }
  // Two reports, the failed run's standard error, a model, runs.tsv and
  // summary.svg at least.
  EXPECT_GE(files, 6u);
  EXPECT_NE(page.find("<img src=\"./summary.svg\""), std::string::npos);
  // Each set-up that ran has its own figure, shown among the set-ups'.
  const std::string table = ReadFile(dir + "/summary.tsv");
  std::size_t setups = 0;
  for (std::size_t line = table.find('\n'); line + 1 < table.size();
       line = table.find('\n', line + 1)) {
    const std::string name =
        table.substr(line + 1, table.find('\t', line) - line - 1);
    ++setups;
    EXPECT_TRUE(fs::is_regular_file(dir + "/summary-" + name + ".svg")) << name;
    EXPECT_NE(page.find("<figure class=\"setup\"><a href=\"./summary-" + name +
                        ".svg\">"),
              std::string::npos)
        << name;
  }
  EXPECT_GE(setups, 1u);
  ExpectOnlyOwnMarkup(page);
  // Each section the page's contents name is on it.
  std::size_t sections = 0;
  for (std::size_t at = page.find("href=\"#"); at != std::string::npos;
       at = page.find("href=\"#", at + 1), ++sections) {
    const std::string id = page.substr(at + 7, page.find('"', at + 7) - at - 7);
    EXPECT_NE(page.find("<h2 id=\"" + id + "\">"), std::string::npos) << id;
  }
  EXPECT_EQ(sections, 7u);
}

// A lab stopped in its second run still leaves a page, of the run it
// finished.
TEST(LabPage, OfAStoppedLabShowsWhatItFinished) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const pid_t lab = StartLab(
      {PRIORITY_LAB, "-n", "2", "-o", dir, "--processors", "1", "--nice", "0",
       "--program", LAB_STAND_IN, "--levels", LAB_STAND_IN},
      StandIn("hang-at=2", state), "/dev/null");
  ASSERT_GT(lab, 0);
  ASSERT_TRUE(AwaitWhileRunning(lab, state / "hanging"))
      << "the lab ended first";
  int status = 0;
  kill(lab, SIGTERM);
  ASSERT_EQ(waitpid(lab, &status, 0), lab);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const std::string page = ReadFile(dir + "/index.html");
  const std::vector<std::string> targets = Targets(page);
  std::size_t reports = 0;
  for (const std::string& target : targets) {
    EXPECT_TRUE(fs::is_regular_file(dir + "/" + target)) << target;
    if (target.compare(0, 10, "./reports/") == 0) {
      ++reports;
      EXPECT_NE(target.find("-1.txt"), std::string::npos) << target;
    }
  }
  EXPECT_EQ(reports, 1u) << page;
  EXPECT_NE(page.find("<img src=\"./summary.svg\""), std::string::npos);
  ExpectOnlyOwnMarkup(page);
}

// The browser: PRIORITY_LAB_CHROMIUM, else chromium on PATH, else "".
std::string Chromium() {
  if (const char* named = std::getenv("PRIORITY_LAB_CHROMIUM")) return named;
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t from = 0; from <= folders.size();) {
    std::size_t colon = folders.find(':', from);
    if (colon == std::string::npos) colon = folders.size();
    const std::string candidate =
        folders.substr(from, colon - from) + "/chromium";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    from = colon + 1;
  }
  return "";
}

std::string FileUrl(const std::string& path) {
  std::string url = "file://";
  static const char kHex[] = "0123456789ABCDEF";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::vector<std::string> BrowserCommand(const std::string& chromium,
                                        const std::string& profile) {
  std::vector<std::string> command = {"/usr/bin/timeout",
                                      "120",
                                      chromium,
                                      "--headless",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + profile,
                                      "--hide-scrollbars"};
  // Its sandbox refuses to start as root.
  if (geteuid() == 0) command.push_back("--no-sandbox");
  return command;
}

// Loads the lab's page in a frame and writes what it found into its own
// text: how many images, how many did not decode, how many scripts, tables
// and bold elements, the page's title and heading, and how often the text
// holds the name put in for the second @.
constexpr char kHarness[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>harness</title></head><body>
<pre id="verdict">no verdict</pre>
<iframe id="page" src="@" width="1200" height="900"></iframe>
<script>
window.addEventListener("load", function () {
  var verdict = document.getElementById("verdict");
  try {
    var doc = document.getElementById("page").contentDocument;
    var named = decodeURIComponent("@");
    var broken = 0;
    for (var i = 0; i < doc.images.length; ++i) {
      var image = doc.images[i];
      if (!image.complete || image.naturalWidth === 0) ++broken;
    }
    verdict.textContent = "verdict images=" + doc.images.length +
        " broken=" + broken + " scripts=" + doc.scripts.length +
        " tables=" + doc.getElementsByTagName("table").length +
        " bold=" + doc.getElementsByTagName("b").length +
        " named=" + (doc.body.textContent.split(named).length - 1) +
        " title=" + encodeURIComponent(doc.title) +
        " heading=" + encodeURIComponent(doc.querySelector("h1").textContent) +
        " end";
  } catch (e) {
    verdict.textContent = "verdict failed " + e;
  }
});
</script></body></html>
)";

// A real lab's page in a real browser: it loads, every image decodes, its
// title reads back as the hostile folder name it escaped, and a screenshot
// of it is not blank.
TEST(LabPageInBrowser, LoadsWithEveryImageDecodedAndDrawsSomething) {
  const std::string chromium = Chromium();
  if (chromium.empty()) {
    GTEST_SKIP() << "chromium is not on PATH (Debian: chromium); "
                    "PRIORITY_LAB_CHROMIUM names another browser";
  }
  Folder folder, state;
  const std::string name = "lab <b>&\"'";
  const std::string dir = folder / name;
  // The program by a name of markup, which the record names twice.
  const std::string program = folder / "stand-in <b>&\"'";
  fs::create_symlink(LAB_STAND_IN, program);
  const RunResult lab = RunLab(dir, "", state, program);
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;

  const std::string harness = folder / "harness.html";
  std::string html = kHarness;
  html.replace(html.find('@'), 1, FileUrl(dir + "/index.html"));
  html.replace(html.find('@'), 1, FileUrl(program).substr(7));
  Put(harness, html);
  std::vector<std::string> command =
      BrowserCommand(chromium, folder / "profile-dom");
  command.insert(command.end(), {"--allow-file-access-from-files", "--dump-dom",
                                 FileUrl(harness)});
  const RunResult dom = RunProgram(command);
  ASSERT_EQ(dom.exitCode, 0) << dom.err;
  const std::size_t from = dom.out.find("verdict images=");
  ASSERT_NE(from, std::string::npos) << dom.out;
  const std::size_t to = dom.out.find(" end", from);
  ASSERT_NE(to, std::string::npos) << dom.out;
  std::map<std::string, std::string> found;
  std::stringstream words(dom.out.substr(from + 8, to - from - 8));
  for (std::string word; words >> word;) {
    const std::size_t equals = word.find('=');
    ASSERT_NE(equals, std::string::npos) << word;
    found[word.substr(0, equals)] = PercentDecoded(word.substr(equals + 1));
  }
  ASSERT_EQ(found.size(), 8u) << dom.out;
  EXPECT_GE(std::stoi(found["images"]), 1);  // summary.svg at least
  EXPECT_EQ(found["broken"], "0") << "images that did not decode";
  EXPECT_EQ(found["scripts"], "0");
  EXPECT_GE(std::stoi(found["tables"]), 2);  // the reports' and the models'
  // The folder's name is text: no element of its, and read back whole.
  EXPECT_EQ(found["bold"], "0");
  EXPECT_EQ(found["title"], "priority-lab: " + name);
  EXPECT_EQ(found["heading"], "priority-lab: " + name);
  // The program's name reads back whole in the record: its command line
  // and its programs.
  EXPECT_GE(std::stoi(found["named"]), 2);

#ifdef LAB_PAGE_PNG
  const std::string shot = folder / "page.png";
  command = BrowserCommand(chromium, folder / "profile-shot");
  command.insert(command.end(),
                 {"--window-size=1200,1400", "--screenshot=" + shot,
                  FileUrl(dir + "/index.html")});
  const RunResult screenshot = RunProgram(command);
  ASSERT_EQ(screenshot.exitCode, 0) << screenshot.err;
  const PngColours colours = CountPngColours(ReadFile(shot));
  ASSERT_TRUE(colours.ok) << colours.why;
  EXPECT_EQ(colours.width, 1200u);
  EXPECT_EQ(colours.height, 1400u);
  EXPECT_GT(colours.colours, 1u) << "a blank screenshot";
  std::printf("the screenshot has %zu colours or more\n", colours.colours);
#else
  GTEST_SKIP() << "built without zlib (Debian: zlib1g-dev): the screenshot "
                  "is not checked";
#endif
}

// The layout check's findings from a harness of pages and figures: its
// counts by name, and its findings, each decoded.
struct LayoutVerdict {
  std::map<std::string, int> counts;
  std::vector<std::string> findings;
};

// Runs the browser on a harness that holds each page as wide as each
// screen, and each figure, with the check loaded beside them.
LayoutVerdict CheckLayout(const std::string& chromium, const Folder& folder,
                          const std::vector<std::string>& pages,
                          const std::vector<std::string>& figures) {
  std::string html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>layout"
      "</title></head><body>\n<pre id=\"verdict\">no verdict</pre>\n";
  for (const std::string& page : pages) {
    for (const int width : {1400, 420}) {
      html += "<iframe class=\"page\" data-width=\"" + std::to_string(width) +
              "\" src=\"" + FileUrl(page) +
              "\" style=\"border:0;width:" + std::to_string(width) +
              "px;height:900px\"></iframe>\n";
    }
  }
  for (const std::string& figure : figures) {
    html += "<iframe class=\"figure\" src=\"" + FileUrl(figure) +
            "\" style=\"width:600px;height:300px\"></iframe>\n";
  }
  html += "<script src=\"" + FileUrl(LAB_LAYOUT_CHECK) +
          "\"></script>\n</body></html>\n";
  const std::string harness = folder / "layout.html";
  Put(harness, html);
  std::vector<std::string> command =
      BrowserCommand(chromium, folder / "profile-layout");
  command.insert(command.end(),
                 {"--allow-file-access-from-files", "--disable-quic",
                  "--window-size=1500,1000", "--dump-dom", FileUrl(harness)});
  const RunResult dom = RunProgram(command);
  LayoutVerdict verdict;
  EXPECT_EQ(dom.exitCode, 0) << dom.err;
  const std::size_t from = dom.out.find("verdict pages=");
  const std::size_t to = dom.out.find(" end", from);
  if (from == std::string::npos || to == std::string::npos) {
    ADD_FAILURE() << "no verdict: " << dom.out;
    return verdict;
  }
  std::stringstream words(dom.out.substr(from + 8, to - from - 8));
  for (std::string word; words >> word;) {
    const std::size_t equals = word.find('=');
    if (equals != std::string::npos && word.find(':') == std::string::npos) {
      verdict.counts[word.substr(0, equals)] =
          std::stoi(word.substr(equals + 1));
    } else {
      verdict.findings.push_back(PercentDecoded(word));
    }
  }
  return verdict;
}

// The check itself finds each fault it is there for, on a page and a
// figure made wrong on purpose, and nothing of what is right beside them.
TEST(LabPageInBrowser, TheLayoutCheckFindsEachFault) {
  const std::string chromium = Chromium();
  if (chromium.empty()) {
    GTEST_SKIP() << "chromium is not on PATH (Debian: chromium); "
                    "PRIORITY_LAB_CHROMIUM names another browser";
  }
  Folder folder;
  const std::string dir = folder / "wrong";
  fs::create_directories(dir + "/inner");
  // A word past the right edge, through its group's transform; a mark
  // past the foot; text 5 units high, drawn at a tenth of its width on the
  // page; and, in a second figure, all inside.
  Put(dir + "/bad.svg",
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"100\" "
      "viewBox=\"0 0 300 100\" font-size=\"12\"><g transform=\"translate(250,"
      "0)\"><text x=\"10\" y=\"20\">past the edge</text></g><rect x=\"10\" "
      "y=\"90\" width=\"5\" height=\"30\"/><text x=\"5\" y=\"50\" "
      "font-size=\"5\">tiny</text></svg>\n");
  Put(dir + "/good.svg",
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"100\" "
      "viewBox=\"0 0 300 100\" font-size=\"12\"><text x=\"10\" y=\"20\">"
      "inside</text><circle cx=\"50\" cy=\"50\" r=\"5\"/></svg>\n");
  Put(dir + "/here.txt", "a file of the folder");
  Put(dir + "/index.html",
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
      "<div style=\"width:900px\">too wide at 420</div>"
      "<div style=\"overflow-x:auto\"><table style=\"width:2000px\"><tr><td>"
      "scrolls in its own box</td></tr></table></div>"
      "<a href=\"./missing.txt\">missing</a> <a href=\"./here.txt\">here</a> "
      "<a href=\"../outside.txt\">outside</a> <a href=\"#nowhere\">nowhere"
      "</a> <a href=\"#here\" id=\"here\">here</a>"
      "<img src=\"./bad.svg\" style=\"width:30px\">"
      "<img src=\"./good.svg\" style=\"width:300px\"></body></html>\n");
  Put(folder / "outside.txt", "beside the folder, not in it");
  const LayoutVerdict verdict =
      CheckLayout(chromium, folder, {dir + "/index.html"},
                  {dir + "/bad.svg", dir + "/good.svg"});
  std::multiset<std::string> kinds;
  for (const std::string& finding : verdict.findings) {
    kinds.insert(finding.substr(0, finding.find(':')) + ":" +
                 finding.substr(finding.find(':') + 1,
                                finding.find(':', finding.find(':') + 1) -
                                    finding.find(':') - 1));
  }
  const std::multiset<std::string> expected = {
      // The figures, once each; on each screen the page's faults.
      "outside:bad.svg", "shape-outside:bad.svg",
      "wide:420",        "scrolls:420",
      "link:1400",       "link:1400",
      "link:420",        "link:420",
      "anchor:1400",     "anchor:420",
      "small:1400",      "small:420"};
  EXPECT_EQ(kinds, expected);
  for (const std::string& finding : verdict.findings) {
    EXPECT_EQ(finding.find("good.svg"), std::string::npos) << finding;
    EXPECT_EQ(finding.find("here.txt"), std::string::npos) << finding;
  }
  EXPECT_EQ(verdict.counts.at("figures"), 2);
  EXPECT_EQ(verdict.counts.at("images"), 4);
}

// A set-up of two processors whose runs the balancer split three ways, with
// a title longer than a panel's line: the placement the lab draws.
std::string PlacedFigure() {
  std::vector<SummarySet> sets(2);
  for (SummarySet& set : sets) {
    set.summary.reports = 3;
    for (int rank = 0; rank < 7; ++rank) {
      set.summary.tallies[rank] = {100 * (rank + 1), 120 * (rank + 1), 9000};
    }
  }
  sets[1].title = "processors 2 (0-1), nice 10, policy other (own), account " +
                  std::string(80, 'x');
  sets[1].processors = 2;
  for (int run = 1; run <= 3; ++run) {
    RunStrip strip;
    strip.run = run;
    strip.share = {0.3, 9, 7, 6.5, 33, 16.5, 27.7};
    strip.timed = run != 2;
    strip.cpuShare = strip.share;
    strip.spells = {{{{0, 1, 2, 3}, {4, 5, 6}}, {0, 1}, 61},
                    {{{0, 1}, {2, 3, 4, 5, 6}}, {0, 1}, 30},
                    {{{0}, {1, 2, 3, 4, 5, 6}}, {1, 14}, 5}};
    strip.farOut[4] = run == 3;
    strip.outlier = run == 3;
    sets[1].runs.push_back(strip);
  }
  return RenderSetupSvg(sets, 1);
}

// Figures at their extremes: one level with the whole log, a title of the
// widest letters, seven processors of four digits each holding one level
// in twenty runs, and tallies of the greatest a log holds.
std::vector<SummarySet> ExtremeSets() {
  std::vector<SummarySet> sets(3);
  sets[0].title = std::string(200, 'W');
  sets[0].summary.reports = 1;
  for (int rank = 0; rank < 7; ++rank) {
    sets[0].summary.tallies[rank] = {rank == 6 ? 65535 : 0};
  }
  sets[1].title = "processors 7 (8190-8196), nice 19, policy batch, account " +
                  std::string(40, 'M');
  sets[1].processors = 7;
  for (int run = 1; run <= 20; ++run) {
    RunStrip strip;
    strip.run = 1000 + run;
    strip.share = {14, 14, 14, 14, 14, 14, 16};
    strip.timed = true;
    strip.cpuShare = {100, 0, 0, 0, 0, 0, 0};
    PlacementSpell spell;
    for (int rank = 0; rank < 7; ++rank) {
      spell.groups.push_back({rank});
      spell.cpus.push_back(8190 + rank);
    }
    spell.part = 100;
    strip.spells = {spell};
    strip.outlier = true;
    strip.farOut.fill(true);
    sets[1].runs.push_back(strip);
  }
  sets[1].summary.reports = 20;
  for (int rank = 0; rank < 7; ++rank) {
    sets[1].summary.tallies[rank].assign(20, 9362);
  }
  sets[2].title = "<&>\"'";
  sets[2].hasModel = true;
  for (int rank = 0; rank < 7; ++rank) {
    sets[2].model[rank].hasShare = true;
    sets[2].model[rank].share = rank == 0 ? 0.01 : 99.99 / 6;
    sets[2].summary.tallies[rank] = {65535, 0};
  }
  sets[2].summary.reports = 2;
  return sets;
}

// Every figure the lab and trace-plot draw, and the lab's page, in a real
// browser at 1400 and 420 pixels wide: no element reaches past the screen
// (or the page scrolls sideways), no figure's text or mark lies outside its
// view box, no figure on the page draws text below 8 pixels, and every link
// and image leads to a file of the folder (every anchor to a section).
TEST(LabPageInBrowser, FitsBothScreensWithEveryTextInsideItsFigure) {
  const std::string chromium = Chromium();
  if (chromium.empty()) {
    GTEST_SKIP() << "chromium is not on PATH (Debian: chromium); "
                    "PRIORITY_LAB_CHROMIUM names another browser";
  }
  Folder folder, state, otherState;
  const std::string first = folder / "first", second = folder / "second";
  const RunResult lab = RunLab(first, "", state);
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  ASSERT_EQ(RunLab(second, "vary", otherState).exitCode, 0);
  // The compare figure of the two, and trace-plot's of the first's runs.
  const std::string compared = folder / "compared.svg";
  const RunResult compare =
      RunProgram({PRIORITY_LAB, "--compare", first, second, "-o", compared});
  ASSERT_EQ(compare.exitCode, 0) << compare.out << compare.err;
  std::string model;
  for (const auto& entry : fs::directory_iterator(first + "/models")) {
    if (entry.path().extension() == ".tsv") model = entry.path().string();
  }
  ASSERT_FALSE(model.empty());
  // And of two labs of a lab's real spread: five-figure medians, shifts of
  // thousands, one lab whose order failed, notes at their longest.
  const std::string real = folder / "real-a", other = folder / "real-b";
  std::vector<FixtureSetup> realA(2), realB(2);
  for (int run = 0; run < 5; ++run) {
    realA[0].runs.push_back({233 - run, 2722 + 9 * run, 4365 - 7 * run,
                             6676 + run, 10307 - 11 * run, 16259 + 5 * run,
                             25025 + 3 * run});
    realB[0].runs.push_back({287 + 2 * run, 6463 - 700 * run, 2922 + 650 * run,
                             4581 + 1300 * run, 24231 - 3000 * run,
                             10809 + 2100 * run, 16441 + 90 * run});
    realA[1].runs.push_back(realB[0].runs.back());
    realB[1].runs.push_back(realA[0].runs.back());
  }
  realA[1].nice = realB[1].nice = 10;
  WriteLabFolder(real, realA);
  WriteLabFolder(other, realB);
  const std::string comparedReal = folder / "compared-real.svg";
  const RunResult compareReal =
      RunProgram({PRIORITY_LAB, "--compare", real, other, "-o", comparedReal});
  ASSERT_EQ(compareReal.exitCode, 0) << compareReal.out << compareReal.err;
  const std::string plotted = folder / "plotted.svg";
  const RunResult plot = RunProgram({TRACE_PLOT, "--summary", "--model", model,
                                     "-o", plotted, first + "/reports"});
  ASSERT_EQ(plot.exitCode, 0) << plot.err;

  // The page of the first lab's files, with verdicts of long lines and a
  // placement figure beside them.
  LabFolder page;
  for (const auto& entry : fs::directory_iterator(first)) {
    if (entry.path().filename() == "index.html") continue;
    fs::copy(
        entry.path(), page.path + "/" + entry.path().filename().string(),
        fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  page.Put("summary.txt",
           "processors 1, nice 0: rose strictly in 2 of 2 runs (16-100 %); "
           "each fair level within 2.2 % of the weights\n\t" +
               std::string(300, 'w') + "\nwarning: " + kHostile + "\n");
  page.Put("summary-p2-placed.svg", PlacedFigure());
  // A name longer than a narrow screen, with nowhere to break it.
  page.Put("reports/" + std::string(120, 'r') + "-1.txt", "a report");
  page.Put(std::string(120, 'f') + ".tsv", "a file");
  ASSERT_FALSE(page.Page().empty());

  const std::vector<SummarySet> extremes = ExtremeSets();
  Put(folder / "extremes.svg", RenderSummarySvg(extremes));
  Put(folder / "extreme-setup.svg", RenderSetupSvg(extremes, 1));
  std::vector<std::string> figures = {compared, comparedReal, plotted,
                                      folder / "extremes.svg",
                                      folder / "extreme-setup.svg"};
  for (const auto& entry : fs::directory_iterator(page.path)) {
    if (entry.path().extension() == ".svg") {
      figures.push_back(entry.path().string());
    }
  }
  // summary.svg, a figure per set-up of the lab (two) and the placed one.
  ASSERT_GE(figures.size(), 5u + 4u);
  const LayoutVerdict verdict =
      CheckLayout(chromium, folder, {page.path + "/index.html"}, figures);
  EXPECT_EQ(verdict.counts.at("pages"), 2);
  EXPECT_EQ(verdict.counts.at("figures"), static_cast<int>(figures.size()));
  EXPECT_GT(verdict.counts.at("texts"), 100);
  EXPECT_GT(verdict.counts.at("shapes"), 100);
  EXPECT_GT(verdict.counts.at("elements"), 200);
  EXPECT_GT(verdict.counts.at("links"), 20);
  // Each set-up's figure on both screens, the whole one on the wide alone.
  EXPECT_EQ(verdict.counts.at("images"), 2 * 3 + 1);
  EXPECT_EQ(verdict.counts.at("findings"),
            static_cast<int>(verdict.findings.size()));
  for (const std::string& finding : verdict.findings) ADD_FAILURE() << finding;
}

#ifdef LAB_PAGE_PNG
// A PNG of width 2 and height 2, each row under the filter given.
std::string Png(const std::vector<std::vector<unsigned char>>& rows) {
  std::string raw;
  for (const auto& row : rows) raw.append(row.begin(), row.end());
  std::vector<unsigned char> packed(compressBound(raw.size()));
  uLongf size = packed.size();
  compress(packed.data(), &size, reinterpret_cast<const Bytef*>(raw.data()),
           raw.size());
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string out;
    const std::uint32_t length = data.size();
    for (int shift = 24; shift >= 0; shift -= 8) out += char(length >> shift);
    out += type + data;
    const std::string body = type + data;
    const std::uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
    for (int shift = 24; shift >= 0; shift -= 8) out += char(crc >> shift);
    return out;
  };
  const std::string header("\0\0\0\2\0\0\0\2\x08\x02\0\0\0", 13);
  return std::string("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) +
         chunk("IDAT",
               std::string(reinterpret_cast<char*>(packed.data()), size)) +
         chunk("IEND", "");
}

struct PngCase {
  const char* name;
  std::vector<std::vector<unsigned char>> rows;  // filter, then RGB RGB
  std::size_t colours;
};

void PrintTo(const PngCase& c, std::ostream* os) { *os << c.name; }

class ScreenshotColours : public ::testing::TestWithParam<PngCase> {};

// The reader that tells a blank screenshot from a drawn one must itself
// tell them apart, whatever filters the encoder chose.
TEST_P(ScreenshotColours, AreCountedThroughEachFilter) {
  const PngColours colours = CountPngColours(Png(GetParam().rows));
  ASSERT_TRUE(colours.ok) << colours.why;
  EXPECT_EQ(colours.colours, GetParam().colours);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ScreenshotColours,
    ::testing::Values(
        PngCase{"WhiteUnfiltered",
                {{0, 255, 255, 255, 255, 255, 255},
                 {0, 255, 255, 255, 255, 255, 255}},
                1},
        PngCase{"WhiteBySubAndUp",
                {{1, 255, 255, 255, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0}},
                1},
        // Left and up differ, so that either alone gives two colours.
        PngCase{"ThreeByAverage",
                {{0, 0, 0, 0, 200, 200, 200}, {3, 0, 0, 0, 0, 0, 0}},
                3},
        // Paeth takes up here (1 + 255 wraps to black); left gives a third.
        PngCase{"TwoByPaeth",
                {{0, 0, 0, 0, 255, 255, 255}, {4, 0, 0, 0, 1, 1, 1}},
                2}));
#endif

}  // namespace
