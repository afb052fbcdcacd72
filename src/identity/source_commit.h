// SPDX-License-Identifier: MIT
// The commit the build's sources are of, as cmake/SourceCommit.cmake found
// it at build time.
#ifndef PRIORITY_TRACE_IDENTITY_SOURCE_COMMIT_H
#define PRIORITY_TRACE_IDENTITY_SOURCE_COMMIT_H

#include <string>

namespace identity {

// The commit's hash, or "unknown" where the build is not from a git
// checkout of its own.
const char* SourceCommit();

// Whether the checkout's tracked files differed from the commit.
bool SourceTreeChanged();

// As --version and the identity give it: "HASH", "HASH+changes" or
// "unknown".
std::string SourceCommitText();

}  // namespace identity

#endif
