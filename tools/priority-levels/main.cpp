// SPDX-License-Identifier: MIT
// priority-levels: what each of the seven levels becomes for this process,
// read back from the system after the platform applied it to a thread of
// its own, and the share of one processor its weight gives it.
#include <stdio.h>

#include <atomic>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "app/system_words.h"
#include "cli/options.h"
#include "cli/out_of_memory.h"
#include "experiment/priority_levels.h"
#include "io/messages.h"
#include "io/standard_output.h"
#include "model/levels_tsv.h"
#include "model/weights.h"
#include "platform/platform.h"
#include "readback.h"

namespace {

const char kUsage[] =
    "usage: priority-levels [--tsv]\n"
    "Applies each of the seven thread priority levels to a thread of its own,\n"
    "as priority-trace's workers do, and prints what the system then holds\n"
    "for it, its weight and the share of one processor the weights give it.\n"
    "--tsv prints the same rows as tab-separated values; --version prints\n"
    "the version.\n";

// The key ties an entry of kOptions to the test in Run.
enum Key { kTsv };

constexpr cli::Option kOptions[] = {{kTsv, "tsv", 0, nullptr}};

const cli::Grammar kGrammar = {"priority-levels", kUsage, kOptions,
                               std::size(kOptions), false};

// By rank. Each thread writes its own slot, and Run waits for it before going on, so no lock is
// needed.
LevelReadBack Results[WORKER_COUNT];
// Carries a failed allocation from a probing thread to Run, since an exception must not leave a
// thread's function.
std::atomic<bool> OutOfMemory{false};

// Each level on a thread of its own, as a worker takes it.
DWORD WINAPI ProbeLevel(LPVOID parameter) {
  // The rank travels in the pointer's own value, so there is no object that would have to outlive
  // the call.
  const int rank = (int)(intptr_t)parameter;
  try {
    Results[rank] =
        ApplyAndReadBack(PriorityValues[LevelOrder.workerOfRank[rank]]);
  } catch (const std::bad_alloc&) {
    OutOfMemory = true;
  }
  return 0;
}

// What the thread of each level could not be made for, "" where it was.
std::string NotMade[WORKER_COUNT];

std::string Number(const char* format, double value) {
  char text[32];
  snprintf(text, sizeof text, format, value);
  return text;
}

struct Row {
  std::string level, policy, value, weight, share;
};

// Turns Results into text, in rank order, for either output. The two differ in the refused
// policy's text and in the per cent sign of the share.
std::vector<Row> Rows(bool tsv) {
  std::vector<long> weights;
  for (const LevelReadBack& back : Results) {
    // A level that was not applied still takes a place, as -1, so that shares keeps the same index
    // as Results.
    weights.push_back(back.applied ? back.weight : -1);
  }
  const std::vector<double> shares = SharesOf(weights);
  std::vector<Row> rows;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const LevelReadBack& back = Results[rank];
    Row row;
    row.level = ShortLevelName(LevelOrder.workerOfRank[rank]);
    if (!back.applied) {
      // The tab-separated form has the bare word. The table adds the cause: the system's refusal,
      // or why there was no thread, which a filled NotMade tells apart.
      row.policy = tsv ? kRefusedPolicy
                   : NotMade[rank].empty()
                       ? "refused: " + back.refusal
                       : "refused: no thread: " + NotMade[rank];
      row.value = row.weight = row.share = kNoField;
    } else {
      row.policy = back.policy;
      row.value = back.hasValue ? std::to_string(back.value) : kNoField;
      row.weight = back.weight >= 0 ? std::to_string(back.weight) : kNoField;
      // Strict is asked first, so such a level shows its own word whatever SharesOf gave. A
      // negative share means none.
      row.share = back.strict ? kStrictShare
                  : shares[rank] >= 0
                      ? Number(tsv ? "%.2f" : "%.2f%%", shares[rank])
                      : kNoField;
    }
    rows.push_back(row);
  }
  return rows;
}

void PrintTable(const std::vector<Row>& rows) {
  int width = 12;  // as wide as the longest policy
  for (const Row& row : rows) {
    // Finding the word at position 0 means the policy begins with it. Refused rows are left out of
    // the width: their long cause runs to the line's end with no column after it.
    if (row.policy.rfind(kRefusedPolicy, 0) != 0 &&
        (int)row.policy.size() > width) {
      width = (int)row.policy.size();
    }
  }
  printf("%s\n", ProcessLine().c_str());
  printf("%-13s  %-*s  %5s  %6s  %7s\n", "level", width, "policy", "value",
         "weight", "share");
  bool strict = false;
  for (const Row& row : rows) {
    if (row.policy.rfind(kRefusedPolicy, 0) == 0) {
      printf("%-13s  %s\n", row.level.c_str(), row.policy.c_str());
      continue;
    }
    printf("%-13s  %-*s  %5s  %6s  %7s\n", row.level.c_str(), width,
           row.policy.c_str(), row.value.c_str(), row.weight.c_str(),
           row.share.c_str());
    // The note is printed once below the table, and only if a strict share is in it.
    strict = strict || row.share == kStrictShare;
  }
  if (strict) printf("%s\n", kStrictNote);
}

void PrintTsv(const std::vector<Row>& rows) {
  printf("%s\n", LevelsTsvHeader().c_str());
  for (const Row& row : rows) {
    printf("%s\t%s\t%s\t%s\t%s\n", row.level.c_str(), row.policy.c_str(),
           row.value.c_str(), row.weight.c_str(), row.share.c_str());
  }
}

// Parses the options, probes the levels one after another, then prints. Output comes only after
// the last probe, so both forms show a complete set of seven rows.
int Run(int argc, char** argv) {
  const cli::Arguments arguments = cli::Parse(kGrammar, argc, argv);
  // A status of 0 or more ends the program with it; a negative one means go on.
  if (const int status = cli::Finish(kGrammar, arguments); status >= 0) {
    return status;
  }
  bool tsv = false;
  for (const cli::Argument& argument : arguments.items) {
    tsv = tsv || argument.key == kTsv;
  }
  int notMade = 0;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    HANDLE thread =
        CreateThread(NULL, 0, ProbeLevel, (LPVOID)(intptr_t)rank, 0, NULL);
    if (thread == NULL) {
      // The error code is read at once, before another system call can replace it.
      char words[256];
      SystemWords(GetLastError(), words, sizeof words);
      NotMade[rank] = words;
      ++notMade;
      // One level without a thread does not stop the rest; its row says why, and the exit status
      // becomes 1.
      continue;
    }
    // Waiting inside the loop keeps the probes from running side by side and makes the slot ready
    // to read.
    WaitForSingleObject(thread, INFINITE);
  }
  // Thrown again on the main thread, where main catches it, before incomplete results are printed.
  if (OutOfMemory) throw std::bad_alloc();
  const std::vector<Row> rows = Rows(tsv);
  if (tsv) {
    PrintTsv(rows);
  } else {
    PrintTable(rows);
  }
  // Output that could not be written is a failure even when each level was read.
  if (!StandardOutputFlushed()) return 1;
  if (notMade > 0) {
    for (const std::string& cause : NotMade) {
      if (cause.empty()) continue;
      // Only the first cause is told, with the count of all, as in "2 of 7 levels got no thread:
      // ...".
      Complain(std::to_string(notMade) + " of " + std::to_string(WORKER_COUNT) +
               " levels got no thread: " + cause);
      break;
    }
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName(kGrammar.program);
  // Where not even that is to be had, a thrown std::bad_alloc could not be
  // made either: told here.
  if (!cli::SetAsideMemoryToTellItsLack()) {
    Complain("out of memory");
    return 1;
  }
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    Complain("out of memory");
    return 1;
  }
}
