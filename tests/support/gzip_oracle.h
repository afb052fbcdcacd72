// SPDX-License-Identifier: MIT
// gzip streams made and read back by the system's own gzip, not by the
// project's zlib code: the tests' independent word on what gzip is.
#ifndef PRIORITY_TRACE_TESTS_GZIP_ORACLE_H
#define PRIORITY_TRACE_TESTS_GZIP_ORACLE_H

#include <fstream>
#include <string>

#include "folder.h"
#include "subprocess.h"

// Whether the system's gzip is there to ask.
inline bool HaveGzip() {
  return RunProgram({"sh", "-c", "command -v gzip"}).exitCode == 0;
}

// bytes as gzip -n -LEVEL compresses them: one member, no name, no time.
inline std::string GzipOf(const std::string& bytes, int level = 6) {
  Folder folder;
  const std::string path = folder / "plain";
  std::ofstream(path, std::ios::binary) << bytes;
  return RunProgram({"gzip", "-c", "-n", "-" + std::to_string(level), path})
      .out;
}

// What gzip -d makes of the file at path, and whether it took it.
inline RunResult GunzipOf(const std::string& path) {
  return RunProgram({"gzip", "-dc", path});
}

// The offsets of a one-member stream gzip -n wrote: its method byte, and
// its trailer, the data's CRC-32 and then its length, eight bytes before
// its end.
inline constexpr std::size_t kGzipMethodAt = 2;
inline constexpr std::size_t kGzipTrailerBytes = 8;

#endif
