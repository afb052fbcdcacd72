// SPDX-License-Identifier: MIT
// priority-lab with the real programs on one processor beside one busy
// program: the run and the busy program share the processor between them,
// each is read, and the record says where each ran.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "folder.h"
#include "quiet_processor.h"
#include "read_file.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "text/fields.h"

namespace {

TEST(PriorityLabBesideABusyProgram, BothShareTheProcessorAndEachIsRead) {
  if (AllowedProcessors().size() < 2) GTEST_SKIP() << "needs 2 processors";
  Folder folder;
  const std::string dir = folder / "lab";
  RunResult lab;
  const std::string notAlone =
      MeasureAlone(2, [&](const std::vector<int>& cpus) {
        std::filesystem::remove_all(dir);
        lab = RunProgram({"taskset", "-c", ProcessorList(cpus), PRIORITY_LAB,
                          "-n", "1", "--processors", "1", "--nice", "0",
                          "--beside", "1@session", "-o", dir});
      });
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  const Row& row = rows[0];
  EXPECT_EQ(row.at("setup"), "p1-nice0-other-" + OwnAccount() + "-beside1s");
  EXPECT_EQ(row.at("fault"), "-");
  EXPECT_EQ(row.at("beside"), "1@session");
  const double program = std::stod(row.at("program_share"));
  const double beside = std::stod(row.at("beside_share"));
  EXPECT_EQ(row.at("beside_shares"), row.at("beside_share"));
  // Loosely: each had a fair part of the one processor, and together
  // nearly all of it.
  EXPECT_GT(program, 5.0);
  EXPECT_GT(beside, 5.0);
  EXPECT_LE(program + beside, 100.5);
  // The levels are the program's threads but its main one, which waits.
  double levels = 0;
  for (const std::string& share : SplitFields(row.at("levels_share"), ',')) {
    levels += std::stod(share);
  }
  EXPECT_LE(levels, program + 0.01);
  EXPECT_GT(levels, program - 1.0);
  // The model shares the one processor out whole among them.
  EXPECT_NEAR(std::stod(row.at("program_model_share")) +
                  std::stod(row.at("beside_model_share")),
              100.0, 0.05);
  const nlohmann::json record =
      nlohmann::json::parse(ReadFile(dir + "/record.json"));
  const nlohmann::json* step = nullptr;
  for (const auto& one : record.at("steps")) {
    if (one.contains("beside")) step = &one;
  }
  ASSERT_NE(step, nullptr);
  const auto& busy = step->at("beside").at("busy");
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_GT(busy[0].at("cpu_s").get<double>(), 0.0);
  EXPECT_NE(busy[0].at("cgroup"), nullptr);
  if (!notAlone.empty()) GTEST_SKIP() << notAlone;
  // On a processor of their own the two had all of it between them.
  EXPECT_GT(program + beside, 90.0);
}

}  // namespace
