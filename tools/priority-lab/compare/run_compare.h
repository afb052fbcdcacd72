// SPDX-License-Identifier: MIT
// priority-lab --compare DIR_A DIR_B [--tsv] [-o FIGURE]: two labs' runs
// compared, and no lab run.
#ifndef PRIORITY_LAB_COMPARE_RUN_COMPARE_H
#define PRIORITY_LAB_COMPARE_RUN_COMPARE_H

#include <string>

// The whole command: the exit status, 0 whatever the labs show, 1 where a
// folder or the figure could not be read or written. tsv prints the
// figures for scripts in place of the text.
int RunCompare(const std::string& dirA, const std::string& dirB,
               const std::string& figure, bool tsv);

#endif
