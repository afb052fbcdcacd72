// SPDX-License-Identifier: MIT
#include "io/messages.h"

#include <stdio.h>
#include <string.h>

namespace {

const char* programName = "";

void Put(std::string_view text) { fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

void SetProgramName(const char* name) { programName = name; }

const char* ProgramName() { return programName; }

void Complain(std::string_view message) {
  Put(programName);
  Put(": ");
  Put(message);
  Put("\n");
}

void Complain(std::string_view what, int error) {
  Put(programName);
  Put(": ");
  Put(what);
  Put(": ");
  Put(strerror(error));
  Put("\n");
}
