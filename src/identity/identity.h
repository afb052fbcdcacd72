// SPDX-License-Identifier: MIT
// A program's identity as each program of ours holds it in its file
// (program_identity.cpp): "priority-trace-build: NAME VERSION COMMIT", the
// commit "unknown" or its hash, followed by "+changes" where the tree had
// any, and a NUL.
#ifndef PRIORITY_TRACE_IDENTITY_IDENTITY_H
#define PRIORITY_TRACE_IDENTITY_IDENTITY_H

#include <cstddef>
#include <string>

namespace identity {

struct BuildIdentity {
  std::string text;  // as the file holds it
  std::string name, version, commit;
  bool changes = false;
};

// What every identity begins with.
inline constexpr char kPrefix[] = "priority-trace-build: ";
// The longest an identity may be, NUL excluded.
inline constexpr std::size_t kLongest = 200;

// Reads the text after the prefix, up to the NUL or the end; false where
// it is not the rest of an identity.
bool ParseIdentity(const std::string& rest, BuildIdentity& identity);

// Finds the first identity in a file's bytes, given block by block in
// order; an identity cut by a block's end is found all the same.
class IdentityScanner {
 public:
  void Feed(const char* data, std::size_t size);
  bool Found() const { return found_; }
  const BuildIdentity& Identity() const { return identity_; }

 private:
  std::string carry_;  // the end of what came, where one may begin
  bool found_ = false;
  BuildIdentity identity_;
};

}  // namespace identity

#endif
