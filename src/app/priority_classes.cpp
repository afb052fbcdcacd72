// SPDX-License-Identifier: MIT
#include "app/priority_classes.h"

#include <stddef.h>

const PriorityClassText PriorityClasses[PRIORITY_CLASS_COUNT] = {
    {NORMAL_PRIORITY_CLASS, "NORMAL_PRIORITY_CLASS"},
    {IDLE_PRIORITY_CLASS, "IDLE_PRIORITY_CLASS"},
    {HIGH_PRIORITY_CLASS, "HIGH_PRIORITY_CLASS"},
    {REALTIME_PRIORITY_CLASS, "REALTIME_PRIORITY_CLASS"},
    {BELOW_NORMAL_PRIORITY_CLASS, "BELOW_NORMAL_PRIORITY_CLASS"},
    {ABOVE_NORMAL_PRIORITY_CLASS, "ABOVE_NORMAL_PRIORITY_CLASS"},
};

const char* PriorityClassName(DWORD priorityClass) {
  for (int i = 0; i < PRIORITY_CLASS_COUNT; ++i) {
    if (PriorityClasses[i].value == priorityClass) {
      return PriorityClasses[i].text;
    }
  }
  return NULL;
}
