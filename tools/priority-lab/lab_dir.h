// SPDX-License-Identifier: MIT
// The lab's folder: made new, or taken only while empty, and every file in
// it created new, never one replaced.
#ifndef PRIORITY_LAB_LAB_DIR_H
#define PRIORITY_LAB_LAB_DIR_H

#include <cstddef>
#include <string>
#include <string_view>

struct LabDir {
  std::string path;
  int fd = -1;
};

// The default name, priority-lab-YYYYmmdd-HHMMSS, in local time.
std::string DefaultLabDirName();

// Makes path with reports/ and models/ in it; false with the cause in error
// when it exists and is not an empty folder, or cannot be made.
bool OpenLabDir(const std::string& path, LabDir& dir, std::string& error);

// A new file at name (such as "reports/x.txt"), open for reading and
// writing, or -1 with the cause in error.
int CreateInLabDir(const LabDir& dir, const std::string& name,
                   std::string& error);

// Removes a file the lab made.
void RemoveFromLabDir(const LabDir& dir, const std::string& name);

// All of text at the descriptor's offset; false with errno set otherwise.
bool WriteAll(int fd, std::string_view text);

// The file's bytes from its start, at most most of them; false when it is
// longer or cannot be read.
bool ReadBack(int fd, std::size_t most, std::string& text);

#endif
