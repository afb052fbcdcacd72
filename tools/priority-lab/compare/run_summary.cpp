// SPDX-License-Identifier: MIT
#include "compare/run_summary.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "compare/read_runs.h"
#include "export/summary_txt.h"
#include "io/bounded_read.h"
#include "io/messages.h"
#include "io/owned_fd.h"
#include "io/standard_output.h"
#include "results/setup_result.h"
#include "results/verdict.h"
#include "results/words.h"
#include "text/escape.h"

namespace {

// The verdicts' first sentence again from runs.tsv: how often the runs
// rose and how many failed. The rest needs the sampler's readings, which
// no file keeps whole, so no more is said.
std::string FromRuns(const LabRuns& lab) {
  std::string text = std::string(kVerdictsTitle) + "\n";
  text += Wrapped(
      "(recomputed from runs.tsv, for the folder has no summary.txt: the lab "
      "was ended before it could write it; the weights and the placement "
      "are not said here)",
      kTextWidth, "", "");
  for (const ComparedSetup& setup : lab.setups) {
    std::string sentence =
        setup.read == 0
            ? "No run was read"
            : "Rose strictly in " + Count(setup.rose) + " of " +
                  Count(setup.read) + (setup.read == 1 ? " run" : " runs") +
                  " read (" + RosePercents(setup.rose, setup.read) + ", " +
                  kRoseInterval + ")";
    if (setup.failed > 0) {
      sentence += "; " + Count(setup.failed) + " of " + Count(setup.runs) +
                  (setup.runs == 1 ? " run" : " runs") + " failed";
    }
    // ReadLabRuns takes only names that need no escaping.
    text += "\n" + Wrapped(setup.name, kTextWidth, "", "    ") +
            Wrapped(sentence + ".", kTextWidth, "  ", "  ");
  }
  return text;
}

}  // namespace

bool FolderSummary(const std::string& dir, std::string& text,
                   std::string& error) {
  const std::string shown = EscapeText(dir);
  OwnedFd folder(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    error = shown + ": " + std::strerror(errno);
    return false;
  }
  // The folder's files are anyone's: a link in summary.txt's place is not
  // followed, nor anything but a regular file read, nor more than a lab
  // writes.
  FileText read = ReadRegularFile(folder.get(), kSummaryTxt,
                                  kLongestSummaryText, Links::kRefuse);
  const std::string where = shown + "/" + kSummaryTxt + ": ";
  switch (read.outcome) {
    case FileRead::kRead:
      if (const std::string fault = SummaryTextFault(read.text);
          !fault.empty()) {
        error = where + fault + ": not the lab's summary";
        return false;
      }
      text = std::move(read.text);
      return true;
    case FileRead::kNotRegular:
      error = where + "not a regular file";
      return false;
    case FileRead::kTooLong:
      error = where + "longer than any lab writes";
      return false;
    case FileRead::kFailed:
      error = where + std::strerror(read.error);
      return false;
    case FileRead::kMissing:
      break;
  }
  LabRuns lab;
  std::string runsError;
  if (!ReadLabRuns(dir, lab, runsError)) {
    error = shown + ": no " + kSummaryTxt + ", and " + runsError;
    return false;
  }
  text = FromRuns(lab);
  return true;
}

int RunSummary(const std::string& dir) {
  std::string text, error;
  if (!FolderSummary(dir, text, error)) {
    Complain(error);
    return 1;
  }
  return PrintAllOf(text) ? 0 : 1;
}
