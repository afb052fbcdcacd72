// SPDX-License-Identifier: MIT
// --compare's output: two labs' runs, set-up by set-up and level by level,
// with how sure each difference is and the verdict, as printed, for
// scripts and as a figure.
#ifndef PRIORITY_LAB_EXPORT_COMPARISON_H
#define PRIORITY_LAB_EXPORT_COMPARISON_H

#include <string>
#include <vector>

#include "results/compared.h"

std::string CompareText(const LabRuns& a, const LabRuns& b,
                        const std::vector<SetupPair>& pairs, bool eachWithEach);
// The same figures for scripts: a header, then per pair a row of its
// "rose strictly" (measure rose_strictly) and one per level (measure the
// level's name), tab-separated.
std::string CompareTsv(const std::vector<SetupPair>& pairs);
std::string CompareSvg(const LabRuns& a, const LabRuns& b,
                       const std::vector<SetupPair>& pairs);

#endif
