// SPDX-License-Identifier: MIT
// What trace-plot's tests share: its fixtures, a good report among them, the
// files a test writes, and what a picture it draws must be.
#ifndef PRIORITY_TRACE_TESTS_TRACE_PLOT_EXPECT_H
#define PRIORITY_TRACE_TESTS_TRACE_PLOT_EXPECT_H

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "folder.h"
#include "read_file.h"
#include "subprocess.h"

inline const std::string kFixtures = TRACE_PLOT_FIXTURES;

inline std::string Fixture(const std::string& name) {
  return kFixtures + "/" + name;
}

inline const std::string kGood = TRACE_PLOT_FIXTURES "/good-few-entries.txt";

inline void ExpectWellFormedSvg(const std::string& path) {
  const RunResult lint = RunProgram({"xmllint", "--noout", path});
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  const std::string svg = ReadFile(path);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""),
            std::string::npos);
}

inline bool IsPicture(const std::string& text) {
  return text.rfind("<?xml", 0) == 0 &&
         text.find("</svg>") != std::string::npos;
}

inline void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// FOLDER/ in text stands for the folder.
inline std::string InFolder(const Folder& folder, std::string text) {
  for (std::size_t at = text.find("FOLDER/"); at != std::string::npos;
       at = text.find("FOLDER/", at + folder.path().size())) {
    text.replace(at, 6, folder.path());
  }
  return text;
}

// Whether the program, which shares the test's build, runs a sanitizer.
inline bool BuiltWithASanitizer() {
  const std::string maps = ReadFile("/proc/self/maps");
  return maps.find("/libasan.so") != std::string::npos ||
         maps.find("/libtsan.so") != std::string::npos;
}

#endif
