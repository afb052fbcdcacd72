// SPDX-License-Identifier: MIT
#include "identity/source_commit.h"

#include "source_commit_found.h"

namespace identity {

const char* SourceCommit() { return PRIORITY_TRACE_COMMIT; }

bool SourceTreeChanged() { return PRIORITY_TRACE_TREE_CHANGED != 0; }

std::string SourceCommitText() {
  return std::string(SourceCommit()) + (SourceTreeChanged() ? "+changes" : "");
}

}  // namespace identity
