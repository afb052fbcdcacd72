// SPDX-License-Identifier: MIT
// What each set-up came to in words and figures, a paragraph each: how
// often the levels rose strictly, how near the weights the tallies came on
// one processor, and on more how the balancer split the levels, which
// shared a processor and what a perfect balancer would have given; beside
// busy programs, the shares while all seven levels ran against the
// hierarchical model's, the whole run's and the end wait. The one
// text the lab prints first, keeps as summary.txt and the page shows.
#ifndef PRIORITY_LAB_RESULTS_VERDICT_H
#define PRIORITY_LAB_RESULTS_VERDICT_H

#include <cstddef>
#include <string>
#include <vector>

#include "results/setup_result.h"

// The width of every line the lab prints or keeps as text, as its manual
// gives it.
inline constexpr std::size_t kTextWidth = 99;

// The first line of the verdicts, by which --summary knows summary.txt.
inline constexpr char kVerdictsTitle[] =
    "priority-lab: what each set-up came to";

// text in lines of at most width columns, broken at spaces: the first
// line led by first, the others by rest; a word longer than a line is cut
// where the line ends. Each line ends in a newline.
std::string Wrapped(const std::string& text, std::size_t width,
                    const std::string& first, const std::string& rest);

// The sentences said of one set-up, in order.
std::vector<std::string> VerdictOfSetup(const SetupResult& result);

// The whole text: the title, then per set-up its name and description and
// its sentences, indented, each at most kTextWidth columns; then, where
// there are any, the warnings, a line (wrapped) each under "warnings:".
std::string VerdictsText(const std::vector<SetupResult>& results,
                         const std::vector<std::string>& warnings);

#endif
