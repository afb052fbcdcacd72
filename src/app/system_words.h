// SPDX-License-Identifier: MIT
// The system's words for one of its failure codes, as a message shows them.
#ifndef PRIORITY_TRACE_APP_SYSTEM_WORDS_H
#define PRIORITY_TRACE_APP_SYSTEM_WORDS_H

#include <stddef.h>

#include "platform/platform.h"

// Writes them into words, ended by a null and without the line break some
// systems end them with; "error N" where the system has none.
void SystemWords(DWORD code, char* words, size_t size);

#endif
