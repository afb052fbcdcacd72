// SPDX-License-Identifier: MIT
// The accounts the set-ups run as, and the copies of the programs another
// account may execute.
#ifndef PRIORITY_LAB_SETUP_ACCOUNT_H
#define PRIORITY_LAB_SETUP_ACCOUNT_H

#include <sys/types.h>

#include <string>
#include <vector>

struct Account {
  std::string name;      // as the system knows it
  std::string fileName;  // the name as set-up files carry it
  bool drop = false;     // the child becomes this account before exec
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // its supplementary groups
};

// The account the lab runs as.
Account InvokingAccount();

// Another account, by name or by number as setpriv takes it: a number no
// account has is taken as that user and group with no other groups. False
// with the cause in error.
bool LookUpAccount(const std::string& name, Account& account,
                   std::string& error);

// A program as another account may execute it: a copy in memory, on no
// file system, so that nothing of it outlives the lab. The account may
// execute it and no other account read it, but a script, which its
// interpreter must read.
struct ProgramCopy {
  int fd = -1;
  bool script = false;
};

// The copies made, closed when it ends.
class ReachableCopies {
 public:
  ReachableCopies() = default;
  ReachableCopies(const ReachableCopies&) = delete;
  ReachableCopies& operator=(const ReachableCopies&) = delete;
  ~ReachableCopies();

  // False with the cause in error.
  bool Copy(const std::string& program, const std::string& name,
            ProgramCopy& copy, std::string& error);

 private:
  std::vector<int> fds_;
};

#endif
