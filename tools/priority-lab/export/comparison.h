// SPDX-License-Identifier: MIT
// --compare's output: two labs' runs, set-up by set-up and level by level,
// with how sure each difference is, as printed and as a figure.
#ifndef PRIORITY_LAB_EXPORT_COMPARISON_H
#define PRIORITY_LAB_EXPORT_COMPARISON_H

#include <string>
#include <vector>

#include "results/compared.h"

std::string CompareText(const LabRuns& a, const LabRuns& b,
                        const std::vector<SetupPair>& pairs, bool eachWithEach);
std::string CompareSvg(const LabRuns& a, const LabRuns& b,
                       const std::vector<SetupPair>& pairs);

#endif
