// SPDX-License-Identifier: MIT
#include "identity/identity.h"

#include <vector>

#include "text/fields.h"

namespace identity {

namespace {

bool AllOf(const std::string& text, bool (*allowed)(char)) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!allowed(c)) return false;
  }
  return true;
}

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || c == '-'; }
bool IsVersionChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }
bool IsHexChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

bool ParseIdentity(const std::string& rest, BuildIdentity& identity) {
  if (rest.size() + sizeof kPrefix - 1 > kLongest) return false;
  const std::vector<std::string> words = SplitFields(rest, ' ');
  if (words.size() != 3) return false;
  std::string commit = words[2];
  constexpr char kChanges[] = "+changes";
  constexpr std::size_t kChangesLength = sizeof kChanges - 1;
  const bool changes = commit.size() > kChangesLength &&
                       commit.compare(commit.size() - kChangesLength,
                                      kChangesLength, kChanges) == 0;
  if (changes) commit.resize(commit.size() - kChangesLength);
  const bool hash = commit.size() >= 40 && AllOf(commit, IsHexChar);
  if (!AllOf(words[0], IsNameChar) || !AllOf(words[1], IsVersionChar) ||
      !(hash || (commit == "unknown" && !changes))) {
    return false;
  }
  identity.text = kPrefix + rest;
  identity.name = words[0];
  identity.version = words[1];
  identity.commit = commit;
  identity.changes = changes;
  return true;
}

void IdentityScanner::Feed(const char* data, std::size_t size) {
  if (found_) return;
  const std::string text = carry_ + std::string(data, size);
  constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
  for (std::size_t at = text.find(kPrefix); at != std::string::npos;
       at = text.find(kPrefix, at + 1)) {
    const std::size_t from = at + kPrefixLength;
    const std::size_t end = text.find('\0', from);
    if (end == std::string::npos) {
      // Perhaps an identity whose end is still to come.
      if (text.size() - at <= kLongest) {
        carry_ = text.substr(at);
        return;
      }
      continue;
    }
    if (end - at <= kLongest &&
        ParseIdentity(text.substr(from, end - from), identity_)) {
      found_ = true;
      carry_.clear();
      return;
    }
  }
  carry_ = text.substr(text.size() > kLongest ? text.size() - kLongest : 0);
}

}  // namespace identity
