// SPDX-License-Identifier: MIT
// What the picture says, and that outside text cannot break its markup.
#include "svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "levels_oracle.h"

namespace {

#define R "\xef\xbf\xbd"  // U+FFFD, the replacement character

struct XmlCase {
  const char* name;
  std::string text;
  std::string xml;
};

void PrintTo(const XmlCase& c, std::ostream* os) { *os << c.name; }

class XmlTextOf : public ::testing::TestWithParam<XmlCase> {};

TEST_P(XmlTextOf, EscapesMarkupAndReplacesWhatIsNoCharacter) {
  EXPECT_EQ(XmlText(GetParam().text), GetParam().xml);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, XmlTextOf,
    ::testing::Values(
        XmlCase{"Markup", "a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        XmlCase{"WellFormedUtf8",
                "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        XmlCase{"StrayBytesAndControls", "bad\xff\xc3x\x01\x1b[1m.txt",
                "bad" R R "x" R R "[1m.txt"},
        XmlCase{"CutShort", "cut\xe2\x82", "cut" R R},
        XmlCase{"LeadByteBeyondF4", "\xf8\x80\x80", R R R},
        XmlCase{"Overlong", "\xe0\x80\xbc", R R R},
        XmlCase{"OverlongSlash", "\xc0\xaf", R R},
        XmlCase{"Surrogate", "\xed\xa0\x80", R R R},
        XmlCase{"NonCharacter", "\xef\xbf\xbf", R},
        XmlCase{"BeyondU10FFFF", "\xf4\x90\x80\x80", R R R R},
        XmlCase{"LastCharacter", "\xf4\x8f\xbf\xbd", "\xf4\x8f\xbf\xbd"},
        XmlCase{"C1Control",
                "\xc2\x9b"
                "2J",
                R "2J"}),
    CaseName());

TEST(RenderSvg, BarsShowEachCountAndShareOnOneScale) {
  NamedReport small{"small.txt", {}};
  small.report.entries = {6, 6, 6, 3};
  small.report.tallies = {0, 0, 0, 1, 0, 0, 3};
  small.report.className = "IDLE_PRIORITY_CLASS";
  NamedReport big{"big.txt", {}};
  big.report.entries.assign(12, 0);
  big.report.tallies = {12, 0, 0, 0, 0, 0, 0};
  const std::string svg = RenderSvg({small, big});
  EXPECT_NE(svg.find(">3 (75.0%)<"), std::string::npos);
  EXPECT_NE(svg.find(">1 (25.0%)<"), std::string::npos);
  EXPECT_NE(svg.find(">12 (100.0%)<"), std::string::npos);
  EXPECT_NE(svg.find("small.txt — IDLE_PRIORITY_CLASS — 4 entries"),
            std::string::npos);
  // The longest bar of all, 12, spans the plot; 3 of 12 spans a quarter.
  EXPECT_NE(svg.find("width=\"700.0\""), std::string::npos);
  EXPECT_NE(svg.find("width=\"175.0\""), std::string::npos);
}

// The words of the picture's text elements, in order.
std::vector<std::string> Texts(const std::string& svg) {
  std::vector<std::string> texts;
  for (size_t at = svg.find("<text"); at != std::string::npos;
       at = svg.find("<text", at + 1)) {
    const size_t from = svg.find('>', at) + 1;
    texts.push_back(svg.substr(from, svg.find("</text>", from) - from));
  }
  return texts;
}

bool HasRow(const std::vector<std::string>& texts,
            const std::vector<std::string>& row) {
  return std::search(texts.begin(), texts.end(), row.begin(), row.end()) !=
         texts.end();
}

TEST(RenderSvg, BesideTheBarsStandEachLevelsTurns) {
  NamedReport named{"turns.txt", {}};
  named.report.entries = {6, 6, 6, 3, 6, 3};
  named.report.tallies = {0, 0, 0, 2, 0, 0, 4};
  const std::vector<std::string> texts = Texts(RenderSvg({named}));
  EXPECT_TRUE(HasRow(texts, {"turns", "mean turn", "longest"}));
  EXPECT_TRUE(HasRow(texts, {"2", "2.0", "3"}));  // TIME_CRITICAL
  EXPECT_TRUE(HasRow(texts, {"2", "1.0", "1"}));  // IDLE
  EXPECT_TRUE(HasRow(texts, {"0", "0.0", "0"}));  // a level that never ran
}

// A report with a different tally for every worker.
NamedReport SpreadReport() {
  NamedReport named{"spread.txt", {}};
  const int tallies[kLevels] = {50, 20, 60, 10, 30, 40, 70};
  for (int worker = 0; worker < kLevels; ++worker) {
    named.report.tallies[worker] = tallies[worker];
    named.report.entries.insert(named.report.entries.end(), tallies[worker],
                                static_cast<std::uint8_t>(worker));
  }
  return named;
}

std::map<std::string, std::string> LegendColours(const std::string& svg) {
  std::map<std::string, std::string> colours;
  const std::regex legend(
      "<rect x=\"\\d+\" y=\"14\" width=\"14\" height=\"14\" "
      "fill=\"(#[0-9a-f]{6})\"/>\n<text [^>]*>([A-Z_]+)</text>");
  for (std::sregex_iterator m(svg.begin(), svg.end(), legend), end; m != end;
       ++m) {
    colours[(*m)[2]] = (*m)[1];
  }
  return colours;
}

// Each level's bar: its label, its length against the longest, its count
// and its colour are that level's own.
TEST(RenderSvg, EachBarIsItsOwnLevelsInItsColour) {
  const NamedReport named = SpreadReport();
  const std::string svg = RenderSvg({named});
  const std::map<std::string, std::string> colours = LegendColours(svg);
  ASSERT_EQ(colours.size(), 7u);
  std::set<std::string> distinct;
  for (const auto& entry : colours) distinct.insert(entry.second);
  EXPECT_EQ(distinct.size(), 7u) << "two levels share a colour";

  const std::regex bar(
      "<text [^>]*>([A-Z_]+)</text>\n<rect x=\"150\" y=\"\\d+\" "
      "width=\"([0-9.]+)\" height=\"16\" fill=\"(#[0-9a-f]{6})\"/>\n<text "
      "[^>]*>(\\d+) \\(");
  std::map<std::string, int> seen;
  for (std::sregex_iterator m(svg.begin(), svg.end(), bar), end; m != end;
       ++m) {
    seen[(*m)[1]] = 1;
    int worker = -1;
    for (int w = 0; w < kLevels; ++w) {
      if (OracleShortName(w) == (*m)[1].str()) worker = w;
    }
    ASSERT_GE(worker, 0) << (*m)[1];
    const std::int64_t count = named.report.tallies[worker];
    EXPECT_EQ(std::stoll((*m)[4]), count) << (*m)[1];
    EXPECT_NEAR(std::stod((*m)[2]), 700.0 * count / 70, 0.06) << (*m)[1];
    EXPECT_EQ((*m)[3].str(), colours.at((*m)[1])) << (*m)[1];
  }
  EXPECT_EQ(seen.size(), 7u);
}

// The bands are stacked IDLE first, each in its level's legend colour.
TEST(RenderSvg, EachBandIsInItsLevelsColour) {
  const std::string svg = RenderSvg({SpreadReport()});
  const std::map<std::string, std::string> colours = LegendColours(svg);
  const std::regex polygon("<polygon fill=\"(#[0-9a-f]{6})\"");
  std::vector<std::string> fills;
  for (std::sregex_iterator m(svg.begin(), svg.end(), polygon), end; m != end;
       ++m) {
    fills.push_back((*m)[1]);
  }
  const std::array<int, kLevels> byRank = OracleWorkersByRank();
  ASSERT_EQ(fills.size(), 7u);
  for (int rank = 0; rank < kLevels; ++rank) {
    EXPECT_EQ(fills[rank], colours.at(OracleShortName(byRank[rank]))) << rank;
  }
}

TEST(RenderSvg, AnEmptyLogSaysSo) {
  NamedReport empty{"empty.txt", {}};
  const std::string svg = RenderSvg({empty});
  EXPECT_NE(svg.find("empty run log"), std::string::npos);
  EXPECT_NE(svg.find("no class"), std::string::npos);
  EXPECT_EQ(svg.find("<polygon"), std::string::npos);
}

}  // namespace
