// SPDX-License-Identifier: MIT
// A lab's record.json, read with the library that wrote it.
#ifndef PRIORITY_TRACE_TESTS_LAB_RECORD_H
#define PRIORITY_TRACE_TESTS_LAB_RECORD_H

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "read_file.h"
#include "subprocess.h"

using Json = nlohmann::json;

// The record of the lab's folder dir; a record that is not JSON fails the
// test.
inline Json ReadRecord(const std::string& dir) {
  const std::string text = ReadFile(dir + "/record.json");
  Json record = Json::parse(text, nullptr, false);
  EXPECT_FALSE(record.is_discarded()) << text;
  return record;
}

#ifdef RECORD_VALIDATOR
// The verdict of Debian's python3-jsonschema on the records against
// docs/record.schema.json: exit 0 and nothing said where all are valid.
inline RunResult ValidateRecords(const std::vector<std::string>& records) {
  std::vector<std::string> command = {"python3", RECORD_VALIDATOR,
                                      RECORD_SCHEMA};
  command.insert(command.end(), records.begin(), records.end());
  return RunProgram(command);
}

// Whether the validator can run here, and why not.
inline bool CanValidateRecords(std::string& why) {
  const RunResult probe = ValidateRecords({});
  if (probe.exitCode == 0) return true;
  why =
      probe.exitCode == 127 ? "python3 not found"
      : probe.exitCode == 77
          ? "python3-jsonschema is not installed (Debian: python3-jsonschema)"
          : "the validator fails on the schema alone: " + probe.out + probe.err;
  return false;
}

#endif

#endif
