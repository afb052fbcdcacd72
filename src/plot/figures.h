// SPDX-License-Identifier: MIT
// The figures of reports as text: --stats' table of each report's levels,
// and --summary's of how the tallies of many compare.
#ifndef PRIORITY_TRACE_PLOT_FIGURES_H
#define PRIORITY_TRACE_PLOT_FIGURES_H

#include <cstdint>
#include <string>

#include "model/model.h"
#include "report/report_parser.h"
#include "tally/tally.h"

// "%.1f" of numerator / denominator, times scale; 0.0 when denominator is 0.
std::string Ratio(std::int64_t numerator, std::int64_t denominator,
                  double scale = 1.0);

// A report's name as a field of --stats, escaped so that every row keeps
// its fields and no byte of it steers a terminal.
std::string StatsField(const std::string& text);

// The tab-separated table of --stats: its header, or the rows of a report.
std::string StatsHeader();
std::string StatsRows(const std::string& name, const Report& report);

// With a model, each level's row also gives the entries its share predicts
// for a full log and how far the median lies from them; on more than one
// processor, the entries a perfect balancer would give it there.
std::string SummaryText(const TallySummary& summary,
                        const Model* model = nullptr, int processors = 1);

// The same as a tab-separated table for programs: a header, then a row per
// level with the counts of reports, the spread, and the prediction and the
// median's deviation in per cent ("-" without a model or a share).
std::string SummaryTsv(const TallySummary& summary,
                       const Model* model = nullptr, int processors = 1);

#endif
