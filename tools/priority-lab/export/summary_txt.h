// SPDX-License-Identifier: MIT
// summary.txt: the verdicts as the lab printed them, kept in its folder,
// and what --summary takes for one.
#ifndef PRIORITY_LAB_EXPORT_SUMMARY_TXT_H
#define PRIORITY_LAB_EXPORT_SUMMARY_TXT_H

#include <cstddef>
#include <string>

#include "run/lab_dir.h"

inline constexpr char kSummaryTxt[] = "summary.txt";

// The longest summary.txt read back: far more than the verdicts of the
// most set-ups a lab runs.
inline constexpr std::size_t kLongestSummaryText = 8u << 20;

// summary.txt in the lab's folder, the verdicts' text (VerdictsText) as
// it is; false (told) when not written.
bool WriteSummaryTxt(const LabDir& dir, const std::string& verdicts);

// Whether text is a summary.txt the lab writes: its title first, whole
// lines of at most kTextWidth columns, nothing that would need escaping;
// "" where it is, else why not (with the line).
std::string SummaryTextFault(const std::string& text);

#endif
