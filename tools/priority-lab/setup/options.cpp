// SPDX-License-Identifier: MIT
#include "setup/options.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "cli/options.h"
#include "io/gzip.h"
#include "model/linux_policies.h"
#include "model/weights.h"
#include "text/escape.h"
#include "text/fields.h"
#include "text/whole_number.h"

namespace {

// Made at its first use, inside main, where a lack of memory can still be
// told: a string made before main that finds no memory ends the process in
// an abort.
const std::string& UsageText() {
  static const std::string usage =
      std::string(
          "usage: priority-lab [-n RUNS] [-o DIR] [--processors LIST] "
          "[--nice "
          "LIST]\n"
          "                    [--policy LIST] [--user NAME] [--order "
          "ORDER]\n"
          "                    [--program PATH] [--levels PATH]\n"
          "                    [--timeout SECONDS] [--keep WHAT]\n"
          "                    [--beside LIST] [--autogroup LIST]\n"
          "       priority-lab --compare DIR_A DIR_B [--tsv] [-o FILE]\n"
          "       priority-lab --summary DIR\n"
          "Runs priority-trace RUNS times (default 5) under every "
          "combination "
          "of\n"
          "the set-ups asked for, each after priority-levels --tsv under the "
          "same\n"
          "set-up, and writes the reports, the models, runs.tsv, summary.svg "
          "and\n"
          "record.json into DIR (default priority-lab-YYYYmmdd-HHMMSS), a "
          "new "
          "or\n"
          "empty folder.\n"
          "  -n, --runs RUNS    runs per set-up, 1 to 10000 (default 5)\n"
          "  -o, --output DIR   the folder to write\n"
          "  --processors LIST  processor counts, 1 to ") +
      std::to_string(cli::kMostProcessors) +
      ", or \"all\" (default 1,2,all)\n"
      "  --nice LIST        nice values, " +
      std::to_string(kNiceMostUrgent) + " to " +
      std::to_string(kNiceLeastUrgent) +
      " (default 0,10)\n"
      "  --policy LIST      " +
      PolicyWords(", ") +
      " (default: the lab's)\n"
      "  --user NAME        also run each set-up as this account (root "
      "only)\n"
      "  --order ORDER      interleaved (run k of every set-up before run "
      "k+1,\n"
      "                     the default) or blocks (set-up after set-up)\n"
      "  --program PATH     the priority-trace to run\n"
      "  --levels PATH      the priority-levels to run\n"
      "  --timeout SECONDS  end a run or model after this long (default "
      "600)\n"
      "  --keep WHAT        of each run's report: all (the default), gz\n"
      "                     (compressed, SETUP-RUN.txt.gz) or tally (no\n"
      "                     report: its tallies in runs.tsv alone)\n"
      "  --beside LIST      busy programs beside each run: 0 (none, the "
      "default),\n"
      "                     N, N@session, N@nice=K, N@cgroup=WEIGHT\n"
      "  --autogroup LIST   on, off: kernel.sched_autogroup_enabled to run "
      "under\n"
      "                     (root; restored afterwards; default: as found)\n"
      "  --compare          compare two labs' runs.tsv, set-up by set-up, "
      "and\n"
      "                     draw both into FILE with -o; runs no lab\n"
      "  --tsv              with --compare: its figures for scripts\n"
      "  --summary DIR      print the verdicts of a lab's folder again; runs "
      "no lab\n"
      "  -h, --help         this text; --version: the version\n";
  return usage;
}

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
  kCompare,
  kTsv,
  kKeep,
  kSummary,
  kBeside,
  kAutogroup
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
    {kTsv, "tsv", 0, nullptr},
    {kKeep, "keep", 0, "a value"},
    {kSummary, "summary", 0, "a value"},
    {kBeside, "beside", 0, "a value"},
    {kAutogroup, "autogroup", 0, "a value"},
};

cli::Grammar Grammar() {
  return {"priority-lab", UsageText().c_str(), kOptions, std::size(kOptions),
          true};
}

int Usage(const std::string& message) {
  return cli::UsageError("priority-lab", message);
}

// A usage error's text; empty where there is none.
using Problem = std::string;

template <typename T>
void AddOnce(std::vector<T>& values, const T& value) {
  for (const T& have : values) {
    if (have == value) return;
  }
  values.push_back(value);
}

// A LIST option's items, each once and in order, in place of the default;
// take(option, item, value) reads one item.
template <typename T, typename Take>
Problem TakeList(const cli::Argument& argument, std::vector<T>& values,
                 Take take) {
  values.clear();
  for (const std::string& item : SplitFields(argument.value, ',')) {
    T value{};
    if (Problem problem = take(argument.spelled, item, value);
        !problem.empty()) {
      return problem;
    }
    AddOnce(values, value);
  }
  return "";
}

// A processor count, 0 for "all".
Problem ProcessorCount(const std::string& option, const std::string& item,
                       int& count) {
  if (item == "all" || ParseWhole(item, 1, cli::kMostProcessors, count)) {
    return "";
  }
  return cli::NotInRange(option, "\"all\" or a number of processors", 1,
                         cli::kMostProcessors, item);
}

Problem NiceValue(const std::string& option, const std::string& item,
                  int& nice) {
  if (ParseWhole(item, kNiceMostUrgent, kNiceLeastUrgent, nice)) {
    return "";
  }
  return cli::NotInRange(option, "nice values", kNiceMostUrgent,
                         kNiceLeastUrgent, item);
}

Problem PolicyName(const std::string&, const std::string& item,
                   std::string& policy) {
  if (PolicyOfWord(item) == nullptr) {
    return "--policy takes " + PolicyWords(" and ") + ", not \"" +
           EscapeText(item) + "\"";
  }
  policy = item;
  return "";
}

// An option that must not be empty.
Problem TakeText(const cli::Argument& argument, const char* what,
                 std::string& text) {
  if (argument.value.empty()) {
    return EscapeText(argument.spelled) + " needs " + what;
  }
  text = argument.value;
  return "";
}

Problem TakeOrder(const std::string& value, bool& interleaved) {
  if (value != "interleaved" && value != "blocks") {
    return "--order takes interleaved or blocks, not \"" + EscapeText(value) +
           "\"";
  }
  interleaved = value == "interleaved";
  return "";
}

Problem TakeKeep(const std::string& value, Keep& keep) {
  for (const Keep one : {Keep::kAll, Keep::kGz, Keep::kTally}) {
    if (value != KeepWord(one)) continue;
    // Refused before any run, rather than found at the first report.
    if (one == Keep::kGz && !GzipBuilt()) {
      return std::string("--keep gz: ") + kNoGzipInBuild;
    }
    keep = one;
    return "";
  }
  return "--keep takes all, gz or tally, not \"" + EscapeText(value) + "\"";
}

Problem AutogroupValue(const std::string& option, const std::string& item,
                       int& enabled) {
  if (item != "on" && item != "off") {
    return EscapeText(option) + " takes on and off, not \"" + EscapeText(item) +
           "\"";
  }
  enabled = item == "on";
  return "";
}

// What an option with a value asks of the lab.
Problem TakeOption(const cli::Argument& argument, LabOptions& options) {
  const std::string& value = argument.value;
  switch (argument.key) {
    case kRuns:
      if (ParseWhole(value, 1, kMostRuns, options.runs)) return "";
      return cli::NotInRange(argument.spelled, "a number of runs", 1, kMostRuns,
                             value);
    case kOutput:
      return TakeText(argument, "a folder", options.dir);
    case kProcessors:
      return TakeList(argument, options.processors, ProcessorCount);
    case kNice:
      return TakeList(argument, options.nices, NiceValue);
    case kPolicy:
      return TakeList(argument, options.policies, PolicyName);
    case kUser:
      return TakeText(argument, "an account", options.user);
    case kOrder:
      return TakeOrder(value, options.interleaved);
    case kTimeout:
      if (ParseWhole(value, 1, kLongestTimeout, options.timeout)) {
        return "";
      }
      return cli::NotInRange(argument.spelled, "seconds", 1, kLongestTimeout,
                             value);
    case kProgram:
      return TakeText(argument, "a path", options.program);
    case kLevels:
      return TakeText(argument, "a path", options.levels);
    case kKeep:
      return TakeKeep(value, options.keep);
    case kBeside:
      return TakeList(argument, options.beside, ParseBesideEntry);
    case kAutogroup:
      return TakeList(argument, options.autogroups, AutogroupValue);
  }
  return "";
}

// What the command line asks beside the options' values: the operands, the
// folders only --compare takes, and the first option of a lab run, which
// --compare refuses.
struct Request {
  std::vector<std::string> operands;
  bool compare = false;
  bool tsv = false;       // --tsv, which only --compare takes
  std::string runOption;  // escaped, as a message names it
  bool summary = false;
  bool output = false;  // -o was given
};

// Every item in command-line order, until the first that is refused.
Problem TakeItems(const std::vector<cli::Argument>& items, LabOptions& options,
                  Request& request) {
  for (const cli::Argument& argument : items) {
    if (argument.key == -1) {
      request.operands.push_back(argument.value);
      continue;
    }
    if (argument.key == kCompare) {
      request.compare = true;
      continue;
    }
    if (argument.key == kTsv) {
      request.tsv = true;
      continue;
    }
    if (argument.key == kSummary) {
      if (argument.value.empty()) return "--summary needs a folder";
      request.summary = true;
      options.summary = argument.value;
      continue;
    }
    request.output = request.output || argument.key == kOutput;
    if (argument.key != kOutput && request.runOption.empty()) {
      request.runOption = EscapeText(argument.spelled);
    }
    if (Problem problem = TakeOption(argument, options); !problem.empty()) {
      return problem;
    }
  }
  return "";
}

// --summary DIR alone: it neither runs nor compares.
Problem TakeSummary(const Request& request) {
  if (request.compare) return "--summary and --compare are two commands";
  if (request.tsv) return "--tsv goes with --compare only";
  if (!request.operands.empty()) {
    return "unexpected argument " + (request.operands[0].empty()
                                         ? std::string("''")
                                         : EscapeText(request.operands[0]));
  }
  if (!request.runOption.empty() || request.output) {
    return "--summary runs no lab and takes no " +
           (request.runOption.empty() ? std::string("-o") : request.runOption);
  }
  return "";
}

// Either a lab run, with no operand, or --compare and its two folders, or
// --summary and its folder.
Problem TakeRequest(const Request& request, LabOptions& options) {
  if (request.summary) return TakeSummary(request);
  const std::vector<std::string>& operands = request.operands;
  if (!request.compare) {
    if (request.tsv) return "--tsv goes with --compare only";
    if (operands.empty()) return "";
    return "unexpected argument " +
           (operands[0].empty() ? "''" : EscapeText(operands[0]));
  }
  if (operands.size() != 2 || operands[0].empty() || operands[1].empty()) {
    return "--compare needs two folders";
  }
  if (!request.runOption.empty()) {
    return "--compare runs no lab and takes no " + request.runOption;
  }
  options.compare = operands;
  options.compareTsv = request.tsv;
  return "";
}

}  // namespace

namespace {

// One qualifier of an entry, "session" or "NAME=VALUE", into entry; seen
// holds those taken already.
Problem TakeQualifier(const std::string& option, const std::string& text,
                      const std::string& qualifier, BesideEntry& entry,
                      std::string& seen) {
  const std::size_t equals = qualifier.find('=');
  const std::string name = qualifier.substr(0, equals);
  const std::string value =
      equals == std::string::npos ? "" : qualifier.substr(equals + 1);
  if (seen.find("/" + name + "/") != std::string::npos) {
    return EscapeText(option) + " takes " + EscapeText(name) +
           " once in an entry, not \"" + EscapeText(text) + "\"";
  }
  seen += "/" + name + "/";
  if (name == "session" && equals == std::string::npos) {
    entry.session = true;
    return "";
  }
  if (name == "nice" && equals != std::string::npos) {
    if (ParseWhole(value, kNiceMostUrgent, kNiceLeastUrgent, entry.nice)) {
      return "";
    }
    return cli::NotInRange(option, "nice values", kNiceMostUrgent,
                           kNiceLeastUrgent, value);
  }
  if (name == "cgroup" && equals != std::string::npos) {
    if (ParseWhole(value, kLeastWeight, kMostWeight, entry.weight)) return "";
    return cli::NotInRange(option, "a cpu.weight", kLeastWeight, kMostWeight,
                           value);
  }
  return EscapeText(option) +
         " takes N, N@session, N@nice=K or N@cgroup=WEIGHT, not \"" +
         EscapeText(text) + "\"";
}

}  // namespace

std::string ParseBesideEntry(const std::string& option, const std::string& text,
                             BesideEntry& entry) {
  entry = BesideEntry{};
  const std::vector<std::string> parts = SplitFields(text, '@');
  if (parts.empty() || !ParseWhole(parts[0], 0, kMostBeside, entry.count)) {
    return cli::NotInRange(option, "a number of busy programs", 0, kMostBeside,
                           parts.empty() ? text : parts[0]);
  }
  std::string seen;
  for (std::size_t at = 1; at < parts.size(); ++at) {
    if (Problem problem = TakeQualifier(option, text, parts[at], entry, seen);
        !problem.empty()) {
      return problem;
    }
  }
  if (entry.count == 0 && parts.size() > 1) {
    return EscapeText(option) + " takes 0 alone, not \"" + EscapeText(text) +
           "\"";
  }
  return "";
}

std::string BesideText(const BesideEntry& entry) {
  std::string text = std::to_string(entry.count);
  if (entry.session) text += "@session";
  if (entry.nice != 0) text += "@nice=" + std::to_string(entry.nice);
  if (entry.weight != 0) text += "@cgroup=" + std::to_string(entry.weight);
  return text;
}

int ParseOptions(int argc, char** argv, LabOptions& options) {
  const cli::Grammar grammar = Grammar();
  const cli::Arguments arguments = cli::Parse(grammar, argc, argv);
  if (const int status = cli::Finish(grammar, arguments); status >= 0) {
    return status;
  }
  Request request;
  Problem problem = TakeItems(arguments.items, options, request);
  if (problem.empty()) problem = TakeRequest(request, options);
  return problem.empty() ? -1 : Usage(problem);
}

int LabUsageError(const std::string& problem) { return Usage(problem); }

const char* KeepWord(Keep keep) {
  switch (keep) {
    case Keep::kGz:
      return "gz";
    case Keep::kTally:
      return "tally";
    case Keep::kAll:
      break;
  }
  return "all";
}
