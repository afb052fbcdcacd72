// SPDX-License-Identifier: MIT
// A fresh folder for one test's files, gone with the test.
#ifndef PRIORITY_TRACE_TESTS_FOLDER_H
#define PRIORITY_TRACE_TESTS_FOLDER_H

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

class Folder {
 public:
  Folder() {
    char path[] = "/tmp/pt-test-XXXXXX";
    path_ = mkdtemp(path);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }
  const std::string& path() const { return path_; }

  // The names it holds, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

#endif
