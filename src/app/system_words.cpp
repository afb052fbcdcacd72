// SPDX-License-Identifier: MIT
#include "app/system_words.h"

#include <stdio.h>

void SystemWords(DWORD code, char* words, size_t size) {
  DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     NULL, code, 0, words, (DWORD)size, NULL);
  while (length > 0 &&
         (words[length - 1] == '\n' || words[length - 1] == '\r' ||
          words[length - 1] == ' ')) {
    --length;
  }
  if (length == 0) {
    snprintf(words, size, "error %lu", (unsigned long)code);
    return;
  }
  words[length] = '\0';
}
