// SPDX-License-Identifier: MIT
// record.json rewritten in the lab's folder: a reader beside the writer
// finds a whole record each time, never part of one, however the record
// grows or shrinks; each keeps the first one's mode, whatever the umask
// says by then; nothing of the next record is left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "export/record_json.h"
#include "folder.h"
#include "read_file.h"
#include "run/lab_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(RecordRewrite, AReaderFindsAWholeRecordEachTime) {
  Folder folder;
  LabDir dir;
  std::string error;
  ASSERT_TRUE(OpenLabDir(folder / "lab", false, dir, error)) << error;
  const std::string path = folder / "lab/record.json";

  const mode_t before = umask(022);
  LabRecord record;
  record.facts = {{"n", 0}, {"pad", std::string(50000, 'x')}};
  ASSERT_TRUE(CreateRecord(dir, record, error)) << error;
  // A new file now would be 0600: each record is still the first's 0644.
  umask(077);

  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, torn{0}, backwards{0};
  std::thread reader([&] {
    int last = -1;
    while (!done) {
      const nlohmann::json read =
          nlohmann::json::parse(ReadFile(path), nullptr, false);
      if (read.is_discarded() || !read.contains("n")) {
        ++torn;
        continue;
      }
      const int n = read["n"];
      if (n < last) ++backwards;
      last = n;
      ++reads;
    }
  });
  constexpr int kRewrites = 300;
  for (int n = 1; n <= kRewrites; ++n) {
    // Longer and shorter in turn, so that a record written over the old
    // one in place would show its tail or lose its end.
    record.facts["n"] = n;
    record.facts["pad"] = std::string(n % 2 ? 100 : 100000, 'x');
    ASSERT_TRUE(RewriteRecord(record, error)) << error;
  }
  done = true;
  reader.join();
  umask(before);

  EXPECT_EQ(torn, 0);
  EXPECT_EQ(backwards, 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(path))["n"], kRewrites);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder / "lab")) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"models", "record.json", "reports"}));
}

}  // namespace
