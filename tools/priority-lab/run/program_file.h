// SPDX-License-Identifier: MIT
// What a program the lab runs is: the SHA-256 of its file's bytes and the
// identity a build of this project holds in it (src/identity), read in one
// pass, so that a record names the very file that ran, whatever its name
// or version claim.
#ifndef PRIORITY_LAB_RUN_PROGRAM_FILE_H
#define PRIORITY_LAB_RUN_PROGRAM_FILE_H

#include <string>

#include "identity/identity.h"

struct ProgramFile {
  bool read = false;
  std::string fault;   // why the file could not be read
  std::string sha256;  // lower-case hex; "" where it was not computed
  std::string noHash;  // why not
  bool identified = false;
  identity::BuildIdentity identity;
};

// Whether this lab can compute SHA-256 (it is built with OpenSSL's
// libcrypto), and why not where it cannot.
bool CanHash(std::string& why);

// The file open at fd, read from its start (it may be a copy in memory).
ProgramFile ExamineProgram(int fd);

// The file at path, opened for reading.
ProgramFile ExamineProgram(const std::string& path);

#endif
