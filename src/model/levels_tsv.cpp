// SPDX-License-Identifier: MIT
#include "model/levels_tsv.h"

std::string LevelsTsvHeader() {
  std::string header;
  for (const char* column : kLevelsColumns) {
    if (!header.empty()) header += '\t';
    header += column;
  }
  return header;
}
