// SPDX-License-Identifier: MIT
// A line of progress on a terminal's standard error, rewritten in place.
#ifndef PRIORITY_TRACE_IO_PROGRESS_LINE_H
#define PRIORITY_TRACE_IO_PROGRESS_LINE_H

#include <cstddef>
#include <string>

// When the line is first shown and how often it is drawn again.
struct ProgressPace {
  double after = 2.0;  // seconds of work before it is shown at all
  double every = 0.2;  // seconds at least between two drawings by Show, Tick
  // The time elapsed after what is shown and, once something is done of a
  // known total, an estimate of the time left: ", 1:05 elapsed, about 3:20
  // left".
  bool timed = false;
};

// Shown only when standard error is a terminal: "NOUN done of total"
// ("reports 412 of 10000"), or "NOUN done" while the total is not known, or
// what Step last said is being done, cut to one column less than the
// terminal's width, so that it never wraps. Each drawing returns to the line's
// start and clears it (\r, then ESC [ K), so nothing of a longer line
// stays. Cleared at the end, and by ClearShownProgress before a fault is
// told. Where standard error is no terminal, only the lines of Finished and
// Note are written, each as a message of its own (io/messages.h).
class ProgressLine {
 public:
  // A total of 0 is not known.
  ProgressLine(std::string noun, std::size_t total, ProgressPace pace = {});
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // So much is done; drawn when the pace allows.
  void Show(std::size_t done);
  // What is being done now ("set-up 2 of 5, run 3 of 10"), shown in place of
  // the count; drawn at once.
  void Step(std::string what);
  // Drawn again when the pace allows, so that the time shown moves on.
  void Tick();
  // One more is done, told by line where there is no terminal; on one, the
  // line is drawn again at once.
  void Finished(const std::string& line);
  // A message either way ("a set-up skipped"), above the line, which is
  // drawn again after it.
  void Note(const std::string& line);
  void Clear();

 private:
  void Draw(double now);
  // Whether the pace allows a drawing now.
  bool Due(double now) const;

  std::string noun_;
  std::size_t total_;
  ProgressPace pace_;
  bool terminal_;
  double start_;
  std::size_t done_ = 0;
  std::string step_;  // what Step said, or "" for the count
  double shownAt_ = -1;
  bool shown_ = false;
};

// The width of the terminal at fd, else $COLUMNS, else 80.
int TerminalColumns(int fd);

// Clears the progress line on the terminal now, if one is shown.
void ClearShownProgress();

#endif
