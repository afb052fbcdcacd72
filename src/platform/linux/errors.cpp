// SPDX-License-Identifier: MIT
#include "platform/linux/errors.h"

#include <string.h>

static thread_local DWORD LastError;

void SetLastError(DWORD code) { LastError = code; }

DWORD GetLastError(void) { return LastError; }

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId,
                     DWORD languageId, LPSTR buffer, DWORD size,
                     va_list* arguments) {
  (void)source;
  (void)languageId;
  (void)arguments;
  // Only the system's own words are carried over.
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == NULL) {
    return 0;
  }
  char text[256];
  const char* words = strerror_r((int)messageId, text, sizeof text);
  const size_t length = strlen(words);
  if (length == 0 || length >= size) {
    return 0;
  }
  memcpy(buffer, words, length + 1);
  return (DWORD)length;
}
