// SPDX-License-Identifier: MIT
// Every column of runs.tsv and summary.tsv, as the lab's own columns name
// them, and every key of record.json's schema has its entry in the
// reference section of docs/priority-lab.md.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "read_file.h"
#include "results/columns.h"
#include "results/words.h"

namespace {

// The reference section alone: from its heading to the next.
std::string ReferenceSection() {
  const std::string text = ReadFile(PRIORITY_LAB_DOC);
  const std::size_t from = text.find("\n## The files, key by key\n");
  EXPECT_NE(from, std::string::npos) << "no reference section";
  if (from == std::string::npos) return "";
  return text.substr(from, text.find("\n## ", from + 1) - from);
}

// The name as the reference gives it: a level's columns as LEVEL_...
std::string Documented(std::string name) {
  for (int rank = WORKER_COUNT - 1; rank >= 0; --rank) {
    const std::string level = RankName(rank);
    if (name == level) return "LEVEL";
    if (name.rfind(level + "_", 0) == 0) {
      return "LEVEL" + name.substr(level.size());
    }
  }
  return name;
}

void ExpectEveryColumn(const TableColumns& table, const std::string& section) {
  ASSERT_GT(table.Count(), 0);
  for (int column = 0; column < table.Count(); ++column) {
    const std::string name = Documented(table.Name(column));
    EXPECT_NE(section.find("`" + name + "`"), std::string::npos)
        << table.Name(column) << " is not documented as `" << name << "`";
  }
}

TEST(Documented, EveryColumnOfBothTables) {
  const std::string section = ReferenceSection();
  ExpectEveryColumn(RunsTsvColumns().table, section);
  ExpectEveryColumn(SummaryTsvColumns().table, section);
}

// Every name under a "properties" of the schema, at any depth.
void PropertyNames(const nlohmann::json& schema, std::set<std::string>& names) {
  if (schema.is_object()) {
    for (const auto& [key, value] : schema.items()) {
      if (key == "properties" && value.is_object()) {
        for (const auto& [name, ignored] : value.items()) names.insert(name);
      }
      PropertyNames(value, names);
    }
  } else if (schema.is_array()) {
    for (const auto& item : schema) PropertyNames(item, names);
  }
}

TEST(Documented, EveryKeyOfTheRecordsSchema) {
  const std::string section = ReferenceSection();
  const nlohmann::json schema = nlohmann::json::parse(ReadFile(RECORD_SCHEMA));
  std::set<std::string> names;
  PropertyNames(schema, names);
  EXPECT_GT(names.size(), 50u);
  for (const std::string& name : names) {
    EXPECT_NE(section.find("`" + name + "`"), std::string::npos)
        << name << " is not documented";
  }
}

}  // namespace
