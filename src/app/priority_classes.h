// SPDX-License-Identifier: MIT
// The six process priority classes and the texts the report prints for them.
#ifndef PRIORITY_TRACE_PRIORITY_CLASSES_H
#define PRIORITY_TRACE_PRIORITY_CLASSES_H

#include "platform/platform.h"

#define PRIORITY_CLASS_COUNT 6

struct PriorityClassText {
  DWORD value;
  const char* text;
};

extern const PriorityClassText PriorityClasses[PRIORITY_CLASS_COUNT];

// The text of a priority class value, or NULL for a value outside the six.
const char* PriorityClassName(DWORD priorityClass);

#endif
