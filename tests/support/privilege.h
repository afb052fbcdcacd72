// SPDX-License-Identifier: MIT
// Running a command as an ordinary account, from a test that runs as root.
#ifndef PRIORITY_TRACE_TESTS_PRIVILEGE_H
#define PRIORITY_TRACE_TESTS_PRIVILEGE_H

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "subprocess.h"

// The copies made for other accounts, by program (and capabilities), and
// their folders, removed when the test ends.
struct ReachableCopies {
  std::map<std::string, std::string> byProgram;
  std::vector<std::filesystem::path> folders;
  ~ReachableCopies() {
    std::error_code ignored;
    for (const auto& folder : folders) {
      std::filesystem::remove_all(folder, ignored);
    }
  }
};

inline ReachableCopies& CopiesMade() {
  static ReachableCopies copies;
  return copies;
}

// The build folder may be closed to other accounts (a checkout under /root),
// so the program runs as a copy in a folder that anyone may enter, made once
// per program. A copy already made is its own.
inline std::string ReachableCopy(const std::string& program) {
  namespace fs = std::filesystem;
  ReachableCopies& copies = CopiesMade();
  auto found = copies.byProgram.find(program);
  if (found != copies.byProgram.end()) return found->second;
  for (const auto& made : copies.byProgram) {
    if (made.second == program) return program;
  }
  std::string folder =
      (fs::temp_directory_path() / "pt-reachable-XXXXXX").string();
  if (mkdtemp(&folder[0]) == nullptr) return program;
  copies.folders.push_back(folder);
  const fs::path copy = fs::path(folder) / fs::path(program).filename();
  std::error_code error;
  fs::copy_file(program, copy, error);
  fs::permissions(folder,
                  fs::perms::owner_all | fs::perms::group_read |
                      fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  error);
  if (error) return program;
  return copies.byProgram[program] = copy.string();
}

inline constexpr int kNobody = 65534;

// An account no other process runs as, for a limit on one account's
// processes (RLIMIT_NPROC), which other tests' runs as nobody would count
// towards.
inline int AccountOfItsOwn() { return 200000 + (int)getpid() % 100000; }

// The command as the user nobody (or another account without a name): no
// capabilities, RLIMIT_NICE 0. Its last word is the program.

// A reachable copy of program given file capabilities (setcap's words, such
// as "cap_sys_nice+p"), or "" where setcap could not give them.
inline std::string CapableCopy(const std::string& program,
                               const std::string& capabilities) {
  ReachableCopies& copies = CopiesMade();
  const std::string key = program + "\n" + capabilities;
  auto found = copies.byProgram.find(key);
  if (found != copies.byProgram.end()) return found->second;
  std::string copy = ReachableCopy(program) + "-";
  for (char c : capabilities) copy += std::isalnum((unsigned char)c) ? c : '-';
  std::error_code error;
  std::filesystem::copy_file(ReachableCopy(program), copy, error);
  if (error || RunProgram({"setcap", capabilities, copy}).exitCode != 0) {
    return "";
  }
  return copies.byProgram[key] = copy;
}

inline std::vector<std::string> AsOrdinaryAccount(
    std::vector<std::string> command, int account = kNobody) {
  command.back() = ReachableCopy(command.back());
  const std::string id = std::to_string(account);
  std::vector<std::string> wrapped = {
      "prlimit",       "--nice=0",       "setpriv",         "--reuid=" + id,
      "--regid=" + id, "--clear-groups", "--inh-caps=-all", "--"};
  wrapped.insert(wrapped.end(), command.begin(), command.end());
  return wrapped;
}

inline bool RunningAsRoot() { return geteuid() == 0; }

#endif
