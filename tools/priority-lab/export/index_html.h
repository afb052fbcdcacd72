// SPDX-License-Identifier: MIT
// index.html in the lab's folder: a page to open in any browser, made of what
// the folder holds when the lab ends.
#ifndef PRIORITY_LAB_EXPORT_INDEX_HTML_H
#define PRIORITY_LAB_EXPORT_INDEX_HTML_H

#include "run/lab_dir.h"

// Writes index.html new into the folder, a report to read at any width:
// summary.txt's verdicts first, then each set-up's figure (summary-*.svg),
// summary.svg where the screen is wide enough for it and every other *.svg
// of the folder (and of its figure folders), then summary.tsv and runs.tsv
// as tables (a long one folded), record.json in readable units, and every
// report, model and standard-error file linked. A file that is missing or
// unreadable is named as such on the page. Plain HTML and inline CSS, no
// script; each text from a file or a name escaped. False (told on standard
// error) when the page was not written.
bool WriteIndexHtml(const LabDir& dir);

#endif
