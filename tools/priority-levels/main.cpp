// SPDX-License-Identifier: MIT
// priority-levels: what each of the seven levels becomes for this process,
// read back from the system after the platform applied it to a thread of
// its own, and the share of one processor its weight gives it.
#include <stdio.h>

#include <string>
#include <vector>

#include "experiment/priority_levels.h"
#include "platform/platform.h"
#include "readback.h"
#include "model/weights.h"

namespace {

const char kUsage[] =
    "usage: priority-levels [--tsv]\n"
    "Applies each of the seven thread priority levels to a thread of its own,\n"
    "as priority-trace's workers do, and prints what the system then holds\n"
    "for it, its weight and the share of one processor the weights give it.\n"
    "--tsv prints the same rows as tab-separated values.\n";

LevelReadBack Results[WORKER_COUNT];

// Each level on a thread of its own, as a worker takes it.
DWORD WINAPI ProbeLevel(LPVOID parameter) {
  const int rank = (int)(intptr_t)parameter;
  Results[rank] =
      ApplyAndReadBack(PriorityValues[LevelOrder.workerOfRank[rank]]);
  return 0;
}

std::string Number(const char* format, double value) {
  char text[32];
  snprintf(text, sizeof text, format, value);
  return text;
}

struct Row {
  std::string level, policy, value, weight, share;
};

std::vector<Row> Rows(bool tsv) {
  std::vector<long> weights;
  for (const LevelReadBack& back : Results) {
    weights.push_back(back.applied ? back.weight : -1);
  }
  const std::vector<double> shares = SharesOf(weights);
  std::vector<Row> rows;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const LevelReadBack& back = Results[rank];
    Row row;
    row.level = ShortLevelName(LevelOrder.workerOfRank[rank]);
    if (!back.applied) {
      row.policy = tsv ? "refused" : "refused: " + back.refusal;
      row.value = row.weight = row.share = "-";
    } else {
      row.policy = back.policy;
      row.value = back.hasValue ? std::to_string(back.value) : "-";
      row.weight = back.weight >= 0 ? std::to_string(back.weight) : "-";
      row.share = back.strict ? (tsv ? kStrictShare : "strict")
                  : shares[rank] >= 0
                      ? Number(tsv ? "%.2f" : "%.2f%%", shares[rank])
                      : "-";
    }
    rows.push_back(row);
  }
  return rows;
}

void PrintTable(const std::vector<Row>& rows) {
  int width = 12;  // as wide as the longest policy
  for (const Row& row : rows) {
    if (row.policy.rfind("refused", 0) != 0 && (int)row.policy.size() > width) {
      width = (int)row.policy.size();
    }
  }
  printf("%s\n", ProcessLine().c_str());
  printf("%-13s  %-*s  %5s  %6s  %7s\n", "level", width, "policy", "value",
         "weight", "share");
  bool strict = false;
  for (const Row& row : rows) {
    if (row.policy.rfind("refused", 0) == 0) {
      printf("%-13s  %s\n", row.level.c_str(), row.policy.c_str());
      continue;
    }
    printf("%-13s  %-*s  %5s  %6s  %7s\n", row.level.c_str(), width,
           row.policy.c_str(), row.value.c_str(), row.weight.c_str(),
           row.share.c_str());
    strict = strict || row.share == "strict";
  }
  if (strict) printf("%s\n", kStrictNote);
}

void PrintTsv(const std::vector<Row>& rows) {
  printf("level\tpolicy\tvalue\tweight\tshare\n");
  for (const Row& row : rows) {
    printf("%s\t%s\t%s\t%s\t%s\n", row.level.c_str(), row.policy.c_str(),
           row.value.c_str(), row.weight.c_str(), row.share.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool tsv = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--tsv") {
      tsv = true;
    } else if (arg == "-h" || arg == "--help") {
      fputs(kUsage, stdout);
      return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    } else {
      fprintf(stderr, "priority-levels: unknown option %s\n%s", arg.c_str(),
              kUsage);
      return 2;
    }
  }
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    WaitForSingleObject(
        CreateThread(NULL, 0, ProbeLevel, (LPVOID)(intptr_t)rank, 0, NULL),
        INFINITE);
  }
  const std::vector<Row> rows = Rows(tsv);
  if (tsv) {
    PrintTsv(rows);
  } else {
    PrintTable(rows);
  }
  if (fflush(stdout) != 0 || ferror(stdout)) {
    perror("priority-levels: write error");
    return 1;
  }
  return 0;
}
