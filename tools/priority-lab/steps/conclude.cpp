// SPDX-License-Identifier: MIT
#include "steps/conclude.h"

#include <string.h>
#include <unistd.h>

#include <string>

#include "export/beside_table.h"
#include "export/index_html.h"
#include "export/placement_table.h"
#include "export/record_json.h"
#include "export/summary_svg.h"
#include "export/summary_table.h"
#include "export/summary_tsv.h"
#include "io/messages.h"
#include "io/standard_output.h"
#include "run/child.h"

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
  std::string error;
  if (!RewriteRecord(lab.record, error) || close(lab.record.fd) != 0) {
    Complain(error.empty() ? "record.json could not be closed" : error);
    failed = true;
  }
  if (!WriteIndexHtml(lab.dir)) failed = true;
  const SummaryCounts counts = PrintSummary(results, StopSignal());
  PrintPlacementSection(results);
  PrintBesideSection(results);
  failed = failed || counts.failures > 0 || counts.setupsRun == 0;
  if (!StandardOutputFlushed(outClosed)) failed = true;
  if (StopSignal() != 0) return 128 + StopSignal();
  return failed ? 1 : 0;
}
