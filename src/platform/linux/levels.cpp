#include "platform/linux/levels.h"

#include <sched.h>

#define NICE_LEAST_URGENT 19

// The one table to change for another spacing. Each nice step is a factor of
// about 1.25 in weight; these steps keep neighbours clearly apart while the
// scale stays light enough that the SCHED_IDLE level still gets its turn.
#define FAIR_STEP_UP 1       // between NORMAL and the three levels above it
#define FAIR_STEP_DOWN 3     // between NORMAL and the two levels below it
#define FAIR_STEP_SHIFTED 3  // when TIME_CRITICAL sits at the process's own
#define REALTIME_STEP 1      // order is all that counts under strict priority

static const int LevelValues[LEVEL_COUNT] = {
    THREAD_PRIORITY_IDLE,          THREAD_PRIORITY_LOWEST,
    THREAD_PRIORITY_BELOW_NORMAL,  THREAD_PRIORITY_NORMAL,
    THREAD_PRIORITY_ABOVE_NORMAL,  THREAD_PRIORITY_HIGHEST,
    THREAD_PRIORITY_TIME_CRITICAL,
};

int LevelRank(int priority) {
  for (int rank = 0; rank < LEVEL_COUNT; ++rank) {
    if (LevelValues[rank] == priority) {
      return rank;
    }
  }
  return -1;
}

static int Min(int a, int b) { return a < b ? a : b; }
static int Max(int a, int b) { return a > b ? a : b; }

// Places ranks first..LEVEL_COUNT-1 on a scale where a bigger value is more
// urgent, within [worst, best]. Where the process may raise its priority, the
// normal rank keeps its own value and the ranks above it rise above it;
// where it may not, the whole scale shifts down under its own value. Steps
// shrink to fit the room; only a room too small for every rank makes ties.
static void PlaceRanks(int first, int own, int best, int worst, int stepUp,
                       int stepDown, int shiftedStep, int values[]) {
  const int last = LEVEL_COUNT - 1;
  const int above = last - LEVEL_RANK_NORMAL;
  const int below = LEVEL_RANK_NORMAL - first;
  int normal;
  int up;
  int down;
  if (best > own) {
    normal = Max(Min(own, best - above), worst + below);
    up = Max(1, Min(stepUp, (best - normal) / above));
    down = Max(1, Min(stepDown, (normal - worst) / below));
  } else {
    const int step = Max(1, Min(shiftedStep, (own - worst) / (last - first)));
    normal = own - above * step;
    up = step;
    down = step;
  }
  for (int rank = first; rank <= last; ++rank) {
    const int value = rank >= LEVEL_RANK_NORMAL
                          ? normal + (rank - LEVEL_RANK_NORMAL) * up
                          : normal - (LEVEL_RANK_NORMAL - rank) * down;
    values[rank] = Max(worst, Min(best, value));
  }
}

void MapLevels(const SchedulingRoom* room, LevelSetting levels[LEVEL_COUNT]) {
  int values[LEVEL_COUNT] = {0};

  if (room->policy == SCHED_FIFO || room->policy == SCHED_RR) {
    PlaceRanks(0, room->own, room->best, sched_get_priority_min(room->policy),
               REALTIME_STEP, REALTIME_STEP, REALTIME_STEP, values);
    for (int rank = 0; rank < LEVEL_COUNT; ++rank) {
      levels[rank].policy = room->policy;
      levels[rank].value = values[rank];
    }
    return;
  }

  // A process on SCHED_IDLE counts as being at the least urgent nice; one
  // that may not leave SCHED_IDLE keeps every level there.
  const bool idleProcess = room->policy == SCHED_IDLE;
  const int ownNice = idleProcess ? NICE_LEAST_URGENT : room->own;
  const bool staysIdle = idleProcess && room->best > room->own;
  // Nice runs the other way: a lower nice is more urgent.
  PlaceRanks(1, -ownNice, -room->best, -NICE_LEAST_URGENT, FAIR_STEP_UP,
             FAIR_STEP_DOWN, FAIR_STEP_SHIFTED, values);
  const int fairPolicy =
      room->policy == SCHED_BATCH ? SCHED_BATCH : SCHED_OTHER;
  for (int rank = 0; rank < LEVEL_COUNT; ++rank) {
    const bool idle = rank == 0 || staysIdle;
    levels[rank].policy = idle ? SCHED_IDLE : fairPolicy;
    // SCHED_IDLE takes no nice: the thread keeps the one it had.
    levels[rank].value = idle ? room->own : -values[rank];
  }
}

DWORD PriorityClassOf(int policy, int nice) {
  if (policy == SCHED_FIFO || policy == SCHED_RR) {
    return REALTIME_PRIORITY_CLASS;
  }
  if (policy == SCHED_IDLE || nice >= 19) {
    return IDLE_PRIORITY_CLASS;
  }
  if (nice <= -8) {
    return HIGH_PRIORITY_CLASS;
  }
  if (nice <= -1) {
    return ABOVE_NORMAL_PRIORITY_CLASS;
  }
  if (nice <= 9) {
    return NORMAL_PRIORITY_CLASS;
  }
  return BELOW_NORMAL_PRIORITY_CLASS;
}
