// SPDX-License-Identifier: MIT
// A lab's record.json, read with the library that wrote it.
#ifndef PRIORITY_TRACE_TESTS_LAB_RECORD_H
#define PRIORITY_TRACE_TESTS_LAB_RECORD_H

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "read_file.h"

using Json = nlohmann::json;

// The record of the lab's folder dir; a record that is not JSON fails the
// test.
inline Json ReadRecord(const std::string& dir) {
  const std::string text = ReadFile(dir + "/record.json");
  Json record = Json::parse(text, nullptr, false);
  EXPECT_FALSE(record.is_discarded()) << text;
  return record;
}

#endif
