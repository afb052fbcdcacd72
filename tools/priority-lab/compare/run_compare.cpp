// SPDX-License-Identifier: MIT
#include "compare/run_compare.h"

#include <errno.h>

#include "compare/read_runs.h"
#include "export/comparison.h"
#include "io/messages.h"
#include "io/output_file.h"
#include "io/standard_output.h"
#include "io/write_all.h"
#include "text/escape.h"

namespace {

// Opens the figure as the shell's > would, but never onto either runs.tsv;
// told where it could not be.
OutputFile OpenFigure(const std::string& path, const LabRuns& a,
                      const LabRuns& b) {
  OutputFile figure = OpenOutputFile(path, {a.runsFile, b.runsFile});
  if (figure.outcome == OutputOpened::kIsInput) {
    const LabRuns& input = figure.input == 0 ? a : b;
    Complain(EscapeText(path) + ": is " + EscapeText(input.dir) +
             "/runs.tsv, an input");
  } else if (figure.outcome == OutputOpened::kFailed) {
    Complain(EscapeText(path), figure.error);
  }
  return figure;
}

}  // namespace

int RunCompare(const std::string& dirA, const std::string& dirB,
               const std::string& figure, bool tsv) {
  LabRuns a, b;
  std::string error;
  if (!ReadLabRuns(dirA, a, error) || !ReadLabRuns(dirB, b, error)) {
    Complain(error);
    return 1;
  }
  // A lab stopped before its first run has a header alone: nothing of it
  // pairs with anything, whatever the other holds.
  bool empty = false;
  for (const LabRuns* lab : {&a, &b}) {
    if (!lab->setups.empty()) continue;
    Complain(EscapeText(lab->dir) +
             " has no runs: its runs.tsv is a header alone");
    empty = true;
  }
  if (empty) return 1;
  bool eachWithEach = false;
  const std::vector<SetupPair> pairs = PairSetups(a, b, eachWithEach);
  if (pairs.empty()) {
    Complain(EscapeText(dirA) + " and " + EscapeText(dirB) +
             " have no set-up in both, and too many to compare each with "
             "each");
    return 1;
  }
  bool ok = true;
  if (!figure.empty()) {
    OutputFile out = OpenFigure(figure, a, b);
    if (out.outcome != OutputOpened::kOpened) return 1;
    ok = WriteAll(out.fd, CompareSvg(a, b, pairs));
    if (!ok) Complain(EscapeText(figure), errno);
    if (!CloseOutputFile(out) && ok) {
      Complain(EscapeText(figure), errno);
      ok = false;
    }
  }
  const std::string text =
      tsv ? CompareTsv(pairs) : CompareText(a, b, pairs, eachWithEach);
  if (!PrintAllOf(text)) ok = false;
  return ok ? 0 : 1;
}
