// SPDX-License-Identifier: MIT
#include "output.h"

#include "io/messages.h"
#include "io/write_all.h"
#include "names.h"

namespace {

constexpr int kFailed = 1;
constexpr int kRefused = 2;

// How a message names the output: as the shell's tools do for standard
// output, by its escaped name otherwise.
std::string Shown(const std::string& name) {
  return name.empty() ? "write error" : EscapedName(name);
}

int Told(const std::string& name, int error) {
  Complain(Shown(name), error);
  return kFailed;
}

std::string NameOf(const Inputs& inputs, std::size_t at) {
  const std::size_t from = at == 0 ? 0 : inputs.nameEnds[at - 1];
  return inputs.names.substr(from, inputs.nameEnds[at] - from);
}

// An output that is an input: a FIFO, or a file written at its end (>>),
// is told in cat's words; a file the picture would replace says so.
int Clash(const std::string& out, const std::string& input, bool catsWords) {
  if (catsWords) {
    Complain(ShownName(input) + ": input file is output file");
  } else if (out.empty()) {
    Complain(ShownName(input) +
             " is also standard output; what is written there would "
             "replace it");
  } else {
    Complain(ShownName(input) + " is also the picture's file, " +
             EscapedName(out) + "; the picture would replace it");
  }
  return kRefused;
}

}  // namespace

int OpenOutput(const std::string& out, const Inputs& inputs, Output& output) {
  output = Output{};
  OutputFile file = OpenOutputFile(out, inputs.files);
  switch (file.outcome) {
    case OutputOpened::kOpened:
      break;
    case OutputOpened::kFailed:
      return Told(out, file.error);
    case OutputOpened::kIsInput:
      return Clash(out, NameOf(inputs, file.input), file.addsToInput);
  }
  output.file = std::move(file);
  output.name = out;
  return 0;
}

void AddInput(Inputs& inputs, const std::string& name,
              const FileIdentity& file) {
  // A lack of memory leaves inputs as they were.
  const std::size_t namesEnd = inputs.names.size();
  inputs.files.push_back(file);
  try {
    inputs.names += name;
    inputs.nameEnds.push_back(inputs.names.size());
  } catch (...) {
    inputs.names.resize(namesEnd);
    inputs.files.pop_back();
    throw;
  }
}

bool WriteOutput(Output& output, std::string_view text) {
  if (WriteAll(output.file.fd, text)) return true;
  Told(output.name, errno);
  return false;
}

bool CloseOutput(Output& output) {
  if (CloseOutputFile(output.file)) return true;
  Told(output.name, errno);
  return false;
}
