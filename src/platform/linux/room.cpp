// How the process runs and how far it may raise its priority, read once.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/linux/levels.h"

#define CAP_SYS_NICE_BIT 23
#define CAPABILITY_VERSION_3 0x20080522u

// The kernel's capability query; the C library here has no wrapper.
struct CapabilityHeader {
  uint32_t version;
  int pid;
};
struct CapabilitySet {
  uint32_t effective;
  uint32_t permitted;
  uint32_t inheritable;
};

static bool HasSysNice(void) {
  CapabilityHeader header = {CAPABILITY_VERSION_3, 0};
  CapabilitySet sets[2] = {};
  if (syscall(SYS_capget, &header, sets) != 0) {
    return false;
  }
  return (sets[0].effective >> CAP_SYS_NICE_BIT) & 1u;
}

// The limit's current value, capped at most; most for no limit.
static int Limit(int resource, int most) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0) {
    return 0;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (rlim_t)most) {
    return most;
  }
  return (int)limit.rlim_cur;
}

SchedulingRoom ReadSchedulingRoom(void) {
  // The process's id names its main thread, whichever thread asks.
  const pid_t main = getpid();
  const bool privileged = HasSysNice();
  SchedulingRoom room = {SCHED_OTHER, 0, 0};

  const int policy = sched_getscheduler(main);
  if (policy >= 0) {
    room.policy = policy & ~SCHED_RESET_ON_FORK;
  }

  if (room.policy == SCHED_FIFO || room.policy == SCHED_RR) {
    struct sched_param param = {};
    sched_getparam(main, &param);
    const int most = sched_get_priority_max(room.policy);
    room.own = param.sched_priority;
    // Without privilege, RLIMIT_RTPRIO is the ceiling, but never below what
    // the process already has.
    room.best = privileged ? most : Limit(RLIMIT_RTPRIO, most);
    if (room.best < room.own) {
      room.best = room.own;
    }
    return room;
  }

  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, main);
  room.own = errno == 0 ? nice : 0;
  // RLIMIT_NICE holds 20 - nice for the most urgent nice it allows.
  room.best = privileged ? -20 : 20 - Limit(RLIMIT_NICE, 40);
  if (room.policy != SCHED_IDLE && room.best > room.own) {
    room.best = room.own;
  }
  return room;
}

static pthread_once_t LevelsOnce = PTHREAD_ONCE_INIT;
static LevelSetting Levels[LEVEL_COUNT];

static void ReadAndMapLevels(void) {
  const SchedulingRoom room = ReadSchedulingRoom();
  MapLevels(&room, Levels);
}

void PrepareLevels(void) { pthread_once(&LevelsOnce, ReadAndMapLevels); }

const LevelSetting* PreparedLevel(int rank) {
  PrepareLevels();
  return &Levels[rank];
}
