// SPDX-License-Identifier: MIT
// The scheduler's model on any number of processors: within a processor each
// runnable thread gets its weight over the weights of the runnable threads
// there (real-time ones first, strictly by priority), and across processors a
// balancer places whole threads. On one processor this is the weights' model.
#ifndef PRIORITY_TRACE_MODEL_PLACEMENT_H
#define PRIORITY_TRACE_MODEL_PLACEMENT_H

#include <vector>

#include "model/levels_tsv.h"

// How the kernel holds one thread, as read from the thread itself.
struct PlacedThread {
  PolicyKind kind = PolicyKind::kFair;
  long weight = 0;     // fair and idle: the kernel's weight
  int rtPriority = 0;  // real-time: its priority
};

// The weight of a fair thread at a nice value, or of a SCHED_IDLE one.
PlacedThread FairThread(int nice);
PlacedThread IdleThread();
PlacedThread RealtimeThread(int priority);

// One sampled interval: each thread's processor (-1 where it did not run or
// was not runnable) and the processor time it got there, in seconds.
struct PlacementInterval {
  std::vector<int> cpu;
  std::vector<double> seconds;
};

// Each thread's share, in per cent, of one processor's time among the
// threads given with it.
std::vector<double> ProcessorShares(const std::vector<PlacedThread>& threads);

struct PlacementPrediction {
  std::vector<double> seconds;  // processor time each thread is given
  std::vector<double> share;    // per cent of all of the threads' time
};

// Interval by interval, the processor time the threads got on each processor
// dealt out again among them by the model; the model decides the split
// within a processor, the run decides where each thread was.
PlacementPrediction PredictPlacement(
    const std::vector<PlacedThread>& threads,
    const std::vector<PlacementInterval>& intervals);

// What a perfect balancer would do on P processors: the threads spread as
// evenly by weight as whole threads allow (the greatest load on a processor
// as small as it can be), none above one processor.
struct BalancedIdeal {
  std::vector<int> cpu;       // a processor for each thread, from 0
  std::vector<double> share;  // per cent of all of the threads' time
  double greatestLoad = 0;    // the heaviest processor's sum of weights
};

// Real-time threads count as the heaviest; P is at least 1.
BalancedIdeal IdealPlacement(const std::vector<PlacedThread>& threads,
                             int processors);

// The heaviest processor's sum of weights in a placement (-1: not placed).
double GreatestLoad(const std::vector<PlacedThread>& threads,
                    const std::vector<int>& cpu);

// How near a run's placements came to the balanced ideal, interval by
// interval (each seconds long): the part of the time, in per cent, that the
// heaviest processor's load was within `within` (a fraction) of the ideal's
// for the threads then runnable, and how far above the ideal's it was on
// average, in per cent of it. Both 0 where no time was sampled.
struct IdealReach {
  double atIdeal = 0;
  double overIdeal = 0;
};

IdealReach ReachOfIdeal(const std::vector<PlacedThread>& threads,
                        const std::vector<PlacementInterval>& intervals,
                        const std::vector<double>& seconds, int processors,
                        double within);

#endif
