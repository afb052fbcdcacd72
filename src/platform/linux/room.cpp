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

bool ReadMainThreadScheduling(pid_t pid, int* policy, int* nice) {
  // A process's id names its main thread, whichever thread asks.
  const int read = sched_getscheduler(pid);
  if (read < 0) {
    return false;
  }
  errno = 0;
  const int value = getpriority(PRIO_PROCESS, pid);
  if (errno != 0) {
    return false;
  }
  *policy = read & ~SCHED_RESET_ON_FORK;
  *nice = value;
  return true;
}

SchedulingRoom ReadSchedulingRoom(void) {
  const pid_t main = getpid();
  const bool privileged = HasSysNice();
  // Unreadable, it counts as an ordinary process at nice 0.
  SchedulingRoom room = {SCHED_OTHER, 0, 0};
  int policy;
  int nice;
  if (ReadMainThreadScheduling(main, &policy, &nice)) {
    room.policy = policy;
    room.own = nice;
  }

  if (IsRealtimePolicy(room.policy)) {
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
