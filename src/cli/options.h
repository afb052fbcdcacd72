// SPDX-License-Identifier: MIT
// The one command-line grammar of the tools: --name=value and --name value,
// -n value and -nvalue, flags bundled after one dash, "--" ending the
// options, each option once unless its row says it repeats, and --help and
// --version answered alike by every tool.
#ifndef PRIORITY_TRACE_CLI_OPTIONS_H
#define PRIORITY_TRACE_CLI_OPTIONS_H

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

// One row of a tool's table of options.
struct Option {
  int key;           // the tool's own name for it
  const char* name;  // the long form without "--", or nullptr
  char letter;       // the short form, or 0
  // What its value is, as "--model needs a file name" says it; nullptr for
  // an option that takes none.
  const char* value;
  // May be given more than once, each kept in order; else a second one is
  // the usage error "only one OPTION". A list is one value, not repeats.
  bool repeats = false;
};

struct Grammar {
  const char* program;  // as messages begin, "trace-plot"
  const char* usage;    // the whole text --help prints
  // The tool's table, pointed to where it stands rather than copied: a
  // grammar allocates nothing, so that one defined before main (where a
  // lack of memory could not yet be told) needs no memory of its own.
  const Option* options;
  std::size_t optionCount;
  bool operands = false;  // takes arguments that are not options
};

// One option or operand as the command line gave it.
struct Argument {
  int key = -1;         // the option's key, or -1 for an operand
  std::string spelled;  // the option as written: "-o" or "--output"
  std::string value;    // its value, or the operand itself
};

enum class Outcome { kRun, kHelp, kVersion, kBad };

struct Arguments {
  Outcome outcome = Outcome::kRun;
  std::vector<Argument> items;  // in command-line order
  std::string problem;          // kBad's message, outside text escaped
};

// Reads argv[1..argc) by the grammar. The first --help, --version or fault
// among the options (the second of one that does not repeat among them)
// decides the outcome; an operand where none is taken is a fault only when
// the options held none of these.
Arguments Parse(const Grammar& grammar, int argc, char* const* argv);

// The exit status that ends the tool for an outcome other than kRun, after
// printing the usage or the version (0, or 1 with a write error told) or
// the usage error (2); -1 for kRun.
int Finish(const Grammar& grammar, const Arguments& arguments);

// "NAME: problem" and "Try 'NAME --help' for more information." on
// standard error; returns 2, the status of bad usage.
int UsageError(const char* program, const std::string& problem);

// The usage error for a value ParseWhole (text/whole_number.h) refused: "OPTION
// takes WHAT from LEAST to MOST, not "VALUE"", the option and the value
// escaped.
std::string NotInRange(const std::string& option, const char* what, int least,
                       int most, const std::string& value);

// The most processors any tool's count may name: as many as Linux can be
// built for (NR_CPUS is at most 8192), so a greater count is no machine's.
inline constexpr int kMostProcessors = 8192;

// The project's version, as CMake has it.
const char* Version();

// What --version prints: "NAME VERSION", the commit the build is of
// ("commit HASH", with "(with changes to the tracked files)" where the tree
// had any, or "commit unknown (not built from a git checkout)") and the
// licence.
std::string VersionText(const char* program);

}  // namespace cli

#endif
