// SPDX-License-Identifier: MIT
// The calling thread's last error, as the layer's calls leave it: an errno
// value, which FormatMessageA words as the C library does.
#ifndef PRIORITY_TRACE_LINUX_ERRORS_H
#define PRIORITY_TRACE_LINUX_ERRORS_H

#include "platform/platform.h"

void SetLastError(DWORD code);

#endif
