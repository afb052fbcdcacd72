// SPDX-License-Identifier: MIT
#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "cli/options.h"
#include "model/linux_policies.h"
#include "text/escape.h"
#include "text/fields.h"
#include "text/whole_number.h"

const std::string kUsage =
    "usage: priority-lab [-n RUNS] [-o DIR] [--processors LIST] [--nice LIST]\n"
    "                    [--policy LIST] [--user NAME] [--order ORDER]\n"
    "                    [--program PATH] [--levels PATH]\n"
    "                    [--timeout SECONDS]\n"
    "       priority-lab --compare DIR_A DIR_B [-o FILE]\n"
    "Runs priority-trace RUNS times (default 5) under every combination of\n"
    "the set-ups asked for, each after priority-levels --tsv under the same\n"
    "set-up, and writes the reports, the models, runs.tsv, summary.svg and\n"
    "record.json into DIR (default priority-lab-YYYYmmdd-HHMMSS), a new or\n"
    "empty folder.\n"
    "  -n, --runs RUNS    runs per set-up, 1 to 10000 (default 5)\n"
    "  -o, --output DIR   the folder to write\n"
    "  --processors LIST  processor counts or \"all\" (default 1,2,all)\n"
    "  --nice LIST        nice values, -20 to 19 (default 0,10)\n"
    "  --policy LIST      " +
    PolicyWords(", ") +
    " (default: the lab's)\n"
    "  --user NAME        also run each set-up as this account (root only)\n"
    "  --order ORDER      interleaved (run k of every set-up before run k+1,\n"
    "                     the default) or blocks (set-up after set-up)\n"
    "  --program PATH     the priority-trace to run\n"
    "  --levels PATH      the priority-levels to run\n"
    "  --timeout SECONDS  end a run or model after this long (default 600)\n"
    "  --compare          compare two labs' runs.tsv, set-up by set-up, and\n"
    "                     draw both into FILE with -o; runs no lab\n"
    "  -h, --help         this text; --version: the version\n";

namespace {

enum Key {
  kRuns,
  kOutput,
  kProcessors,
  kNice,
  kPolicy,
  kUser,
  kOrder,
  kProgram,
  kLevels,
  kTimeout,
  kCompare
};

constexpr cli::Option kOptions[] = {
    {kRuns, "runs", 'n', "a value"},
    {kOutput, "output", 'o', "a value"},
    {kProcessors, "processors", 0, "a value"},
    {kNice, "nice", 0, "a value"},
    {kPolicy, "policy", 0, "a value"},
    {kUser, "user", 0, "a value"},
    {kOrder, "order", 0, "a value"},
    {kProgram, "program", 0, "a value"},
    {kLevels, "levels", 0, "a value"},
    {kTimeout, "timeout", 0, "a value"},
    {kCompare, "compare", 0, nullptr},
};

const cli::Grammar kGrammar = {"priority-lab", kUsage.c_str(), kOptions,
                               std::size(kOptions), true};

int Usage(const std::string& message) {
  return cli::UsageError(kGrammar.program, message);
}

template <typename T>
void AddOnce(std::vector<T>& values, const T& value) {
  for (const T& have : values) {
    if (have == value) return;
  }
  values.push_back(value);
}

}  // namespace

int ParseOptions(int argc, char** argv, LabOptions& options) {
  const cli::Arguments arguments = cli::Parse(kGrammar, argc, argv);
  if (const int status = cli::Finish(kGrammar, arguments); status >= 0) {
    return status;
  }
  // The folders of --compare are its operands: the lab takes none else.
  std::vector<std::string> operands;
  bool compare = false;
  std::string runOption;  // the first option of a lab run
  for (const cli::Argument& argument : arguments.items) {
    const std::string arg = EscapeText(argument.spelled);
    const std::string& value = argument.value;
    if (argument.key != -1 && argument.key != kOutput &&
        argument.key != kCompare && runOption.empty()) {
      runOption = arg;
    }
    switch (argument.key) {
      case -1:
        operands.push_back(value);
        break;
      case kCompare:
        compare = true;
        break;
      case kRuns:
        if (!ParseWhole(value, 1, kMostRuns, options.runs)) {
          return Usage(cli::NotInRange(argument.spelled, "a number of runs", 1,
                                       kMostRuns, value));
        }
        break;
      case kOutput:
        if (value.empty()) return Usage(arg + " needs a folder");
        options.dir = value;
        break;
      case kProcessors:
        options.processors.clear();
        for (const std::string& item : SplitFields(value, ',')) {
          int count = 0;
          if (item != "all" && !ParseWhole(item, 1, 1 << 16, count)) {
            return Usage("--processors takes counts and \"all\", not \"" +
                         EscapeText(item) + "\"");
          }
          AddOnce(options.processors, count);
        }
        break;
      case kNice:
        options.nices.clear();
        for (const std::string& item : SplitFields(value, ',')) {
          int nice = 0;
          if (!ParseWhole(item, -20, 19, nice)) {
            return Usage("--nice takes values from -20 to 19, not \"" +
                         EscapeText(item) + "\"");
          }
          AddOnce(options.nices, nice);
        }
        break;
      case kPolicy:
        options.policies.clear();
        for (const std::string& item : SplitFields(value, ',')) {
          if (PolicyOfWord(item) == nullptr) {
            return Usage("--policy takes " + PolicyWords(" and ") + ", not \"" +
                         EscapeText(item) + "\"");
          }
          AddOnce(options.policies, item);
        }
        break;
      case kUser:
        if (value.empty()) return Usage("--user needs an account");
        options.user = value;
        break;
      case kOrder:
        if (value == "interleaved" || value == "blocks") {
          options.interleaved = value == "interleaved";
        } else {
          return Usage("--order takes interleaved or blocks, not \"" +
                       EscapeText(value) + "\"");
        }
        break;
      case kTimeout:
        if (!ParseWhole(value, 1, kLongestTimeout, options.timeout)) {
          return Usage(cli::NotInRange(argument.spelled, "seconds", 1,
                                       kLongestTimeout, value));
        }
        break;
      case kProgram:
      case kLevels:
        if (value.empty()) return Usage(arg + " needs a path");
        (argument.key == kProgram ? options.program : options.levels) = value;
        break;
    }
  }
  if (!compare && !operands.empty()) {
    return Usage("unexpected argument " +
                 (operands[0].empty() ? "''" : EscapeText(operands[0])));
  }
  if (compare) {
    if (operands.size() != 2 || operands[0].empty() || operands[1].empty()) {
      return Usage("--compare needs two folders");
    }
    if (!runOption.empty()) {
      return Usage("--compare runs no lab and takes no " + runOption);
    }
    options.compare = operands;
  }
  return -1;
}

int LabUsageError(const std::string& problem) { return Usage(problem); }
