// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <stdio.h>

#include "identity/source_commit.h"
#include "io/standard_output.h"
#include "text/escape.h"

namespace cli {

namespace {

const Option* ByName(const Grammar& grammar, const std::string& name) {
  for (std::size_t at = 0; at < grammar.optionCount; ++at) {
    const Option& option = grammar.options[at];
    if (option.name != nullptr && name == option.name) return &option;
  }
  return nullptr;
}

const Option* ByLetter(const Grammar& grammar, char letter) {
  for (std::size_t at = 0; at < grammar.optionCount; ++at) {
    const Option& option = grammar.options[at];
    if (option.letter != 0 && option.letter == letter) return &option;
  }
  return nullptr;
}

void Refuse(Arguments& arguments, const std::string& problem) {
  arguments.outcome = Outcome::kBad;
  arguments.problem = problem;
}

std::string NeedsValue(const std::string& spelled, const Option& option) {
  return EscapeText(spelled) + " needs " + option.value;
}

// The option as given, unless it was given before and does not repeat:
// every tool refuses the second one alike, rather than keep the first or
// the last.
void Take(Arguments& arguments, const Option& option,
          const std::string& spelled, const std::string& value) {
  if (!option.repeats) {
    for (const Argument& earlier : arguments.items) {
      if (earlier.key == option.key) {
        Refuse(arguments, "only one " + EscapeText(spelled));
        return;
      }
    }
  }
  arguments.items.push_back({option.key, spelled, value});
}

}  // namespace

Arguments Parse(const Grammar& grammar, int argc, char* const* argv) {
  Arguments arguments;
  std::string stray;  // the first operand where none is taken
  bool optionsEnd = false;
  for (int i = 1; i < argc && arguments.outcome == Outcome::kRun; ++i) {
    const std::string arg = argv[i];
    if (optionsEnd || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      if (!grammar.operands) {
        if (stray.empty()) stray = arg.empty() ? "''" : EscapeText(arg);
        continue;
      }
      arguments.items.push_back({-1, "", arg});
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      const std::string spelled = arg.substr(0, equals);
      const std::string name = spelled.substr(2);
      if (name == "help" || name == "version") {
        if (equals != std::string::npos) {
          Refuse(arguments, EscapeText(spelled) + " takes no value");
        } else {
          arguments.outcome =
              name == "help" ? Outcome::kHelp : Outcome::kVersion;
        }
        continue;
      }
      const Option* option = ByName(grammar, name);
      if (option == nullptr) {
        Refuse(arguments, "unknown option " + EscapeText(arg));
      } else if (option->value == nullptr) {
        if (equals != std::string::npos) {
          Refuse(arguments, EscapeText(spelled) + " takes no value");
        } else {
          Take(arguments, *option, spelled, "");
        }
      } else if (equals != std::string::npos) {
        Take(arguments, *option, spelled, arg.substr(equals + 1));
      } else if (i + 1 < argc) {
        Take(arguments, *option, spelled, argv[++i]);
      } else {
        Refuse(arguments, NeedsValue(spelled, *option));
      }
      continue;
    }
    // Letters after one dash: flags, until one that takes the rest of the
    // argument, or the next one, as its value.
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const std::string spelled = std::string("-") + arg[at];
      if (arg[at] == 'h' && ByLetter(grammar, 'h') == nullptr) {
        arguments.outcome = Outcome::kHelp;
        break;
      }
      const Option* option = ByLetter(grammar, arg[at]);
      if (option == nullptr) {
        // The whole argument: a letter alone may be half of a character.
        Refuse(arguments, "unknown option " + EscapeText(arg));
        break;
      }
      if (option->value == nullptr) {
        Take(arguments, *option, spelled, "");
        if (arguments.outcome != Outcome::kRun) break;
        continue;
      }
      if (at + 1 < arg.size()) {
        Take(arguments, *option, spelled, arg.substr(at + 1));
      } else if (i + 1 < argc) {
        Take(arguments, *option, spelled, argv[++i]);
      } else {
        Refuse(arguments, NeedsValue(spelled, *option));
      }
      break;
    }
  }
  if (arguments.outcome == Outcome::kRun && !stray.empty()) {
    Refuse(arguments, "unexpected argument " + stray);
  }
  return arguments;
}

int Finish(const Grammar& grammar, const Arguments& arguments) {
  switch (arguments.outcome) {
    case Outcome::kRun:
      return -1;
    case Outcome::kHelp:
      return PrintAllOf(grammar.usage, grammar.program) ? 0 : 1;
    case Outcome::kVersion:
      return PrintAllOf(VersionText(grammar.program), grammar.program) ? 0 : 1;
    case Outcome::kBad:
      break;
  }
  return UsageError(grammar.program, arguments.problem);
}

std::string NotInRange(const std::string& option, const char* what, int least,
                       int most, const std::string& value) {
  return EscapeText(option) + " takes " + what + " from " +
         std::to_string(least) + " to " + std::to_string(most) + ", not \"" +
         EscapeText(value) + "\"";
}

int UsageError(const char* program, const std::string& problem) {
  fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program,
          problem.c_str(), program);
  return 2;
}

const char* Version() { return PRIORITY_TRACE_VERSION; }

std::string VersionText(const char* program) {
  const std::string commit =
      std::string("commit ") + identity::SourceCommit() +
      (std::string(identity::SourceCommit()) == "unknown"
           ? " (not built from a git checkout)"
       : identity::SourceTreeChanged() ? " (with changes to the tracked files)"
                                       : "");
  return std::string(program) + " " + Version() + "\n" + commit +
         "\n"
         "Copyright (c) 2026 the priority-trace authors.\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace cli
