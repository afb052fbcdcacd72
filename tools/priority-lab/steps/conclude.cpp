// SPDX-License-Identifier: MIT
#include "steps/conclude.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "export/index_html.h"
#include "export/placement_table.h"
#include "export/record_json.h"
#include "export/summary_svg.h"
#include "export/summary_table.h"
#include "export/summary_tsv.h"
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

bool Flushed(bool closed) {
  errno = 0;
  if (!closed && std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  const int cause = closed ? EBADF : errno;
  std::fprintf(stderr, "priority-lab: write error: %s\n",
               cause != 0 ? std::strerror(cause) : "the output was cut");
  return false;
}

int Conclude(Lab& lab, const std::vector<SetupResult>& results,
             bool outClosed) {
  bool failed = lab.writeFailed;
  if (close(lab.runsTable) != 0) failed = true;
  if (!WriteSummarySvg(lab.dir, results)) failed = true;
  if (!WriteSummaryTsv(lab.dir, results)) failed = true;
  EndFacts(lab.record, results, Ending(lab));
  std::string error;
  if (!RewriteRecord(lab.record, error) || close(lab.record.fd) != 0) {
    std::fprintf(
        stderr, "priority-lab: %s\n",
        error.empty() ? "record.json could not be closed" : error.c_str());
    failed = true;
  }
  if (!WriteIndexHtml(lab.dir)) failed = true;
  const SummaryCounts counts = PrintSummary(results, StopSignal());
  PrintPlacementSection(results);
  failed = failed || counts.failures > 0 || counts.setupsRun == 0;
  if (!Flushed(outClosed)) failed = true;
  if (StopSignal() != 0) return 128 + StopSignal();
  return failed ? 1 : 0;
}
