// SPDX-License-Identifier: MIT
// What the picture says, and that outside text cannot break its markup.
#include "svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(XmlText, EscapesMarkupAndReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(XmlText("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
  EXPECT_EQ(XmlText("r\xc3\xa9sum\xc3\xa9.txt"), "r\xc3\xa9sum\xc3\xa9.txt");
  EXPECT_EQ(XmlText("bad\xff\xc3x\x01.txt"), "bad??x?.txt");
  EXPECT_EQ(XmlText("cut\xe2\x82"), "cut??");
}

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

TEST(RenderSvg, AnEmptyLogSaysSo) {
  NamedReport empty{"empty.txt", {}};
  const std::string svg = RenderSvg({empty});
  EXPECT_NE(svg.find("empty run log"), std::string::npos);
  EXPECT_NE(svg.find("no class"), std::string::npos);
  EXPECT_EQ(svg.find("<polygon"), std::string::npos);
}

}  // namespace
