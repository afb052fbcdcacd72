// SPDX-License-Identifier: MIT
// What more than one writer writes: a text padded to its column, rose
// strictly as "k/n low-high%", and a set-up's fields.
#ifndef PRIORITY_LAB_EXPORT_CELLS_H
#define PRIORITY_LAB_EXPORT_CELLS_H

#include <cstdint>
#include <string>

#include "results/columns.h"
#include "setup/setups.h"
#include "stats/stats.h"

// text with spaces to width, before it (right) or after; a longer one as
// it is.
std::string Padded(const std::string& text, std::size_t width, bool right);

// As "12/15 51-96%": rose of read with its interval (RoseInterval) in
// whole per cent, low rounded down and high up, so that the printed
// interval holds the computed one; no interval where none was read.
std::string RoseText(std::int64_t rose, std::int64_t read);

// The set-up's six fields of runs.tsv and summary.tsv alike, its name and
// account escaped.
void SetSetupFields(TableRow& row, const SetupColumns& columns,
                    const Setup& setup);

#endif
