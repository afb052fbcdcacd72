// SPDX-License-Identifier: MIT
#include "steps/conclude.h"

#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "export/beside_table.h"
#include "export/index_html.h"
#include "export/placement_table.h"
#include "export/record_json.h"
#include "export/summary_svg.h"
#include "export/summary_table.h"
#include "export/summary_tsv.h"
#include "export/summary_txt.h"
#include "io/messages.h"
#include "io/standard_output.h"
#include "results/verdict.h"
#include "results/warnings.h"
#include "run/child.h"
#include "steps/lab_warnings.h"

namespace {

// How the lab ended, as the record says it.
std::string Ending(const Lab& lab) {
  if (StopSignal() != 0) {
    const char* name = sigabbrev_np(StopSignal());
    return std::string("stopped by SIG") + (name != nullptr ? name : "?");
  }
  return lab.writeFailed ? "stopped: a file could not be written" : "finished";
}

}  // namespace

int Conclude(Lab& lab, const std::vector<SetupResult>& results,
             bool outClosed) {
  bool failed = lab.writeFailed;
  if (close(lab.runsTable) != 0) failed = true;
  if (!WriteSummarySvg(lab.dir, results)) failed = true;
  if (!WriteSummaryTsv(lab.dir, results)) failed = true;
  EndFacts(lab.record, results, Ending(lab));
  const std::vector<Warning> warnings = WarnAtEnd(lab, results);
  // The verdicts, computed once: kept as summary.txt with the warnings
  // under them (the page shows it), printed first; the warnings are
  // printed last, under the table.
  std::vector<std::string> warningTexts;
  for (const Warning& warning : warnings) {
    warningTexts.push_back(WarningText(warning));
  }
  const std::string verdicts = VerdictsText(results, {});
  if (!WriteSummaryTxt(lab.dir, VerdictsText(results, warningTexts))) {
    failed = true;
  }
  std::string error;
  if (!RewriteRecord(lab.record, error)) {
    Complain(error);
    failed = true;
  }
  if (!WriteIndexHtml(lab.dir)) failed = true;
  std::fputs((verdicts + "\n").c_str(), stdout);
  const SummaryCounts counts = PrintSummary(results, StopSignal());
  PrintPlacementSection(results);
  PrintBesideSection(results);
  for (const std::string& line : WarningLines(warnings)) {
    std::printf("%s\n", line.c_str());
  }
  failed = failed || counts.failures > 0 || counts.setupsRun == 0;
  if (!StandardOutputFlushed(outClosed)) failed = true;
  if (StopSignal() != 0) return 128 + StopSignal();
  return failed ? 1 : 0;
}
