// SPDX-License-Identifier: MIT
// The accounts the set-ups run as, and the copies of the programs another
// account may execute.
#ifndef PRIORITY_LAB_ACCOUNT_H
#define PRIORITY_LAB_ACCOUNT_H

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

// Another account, looked up by name; false with the cause in error.
bool LookUpAccount(const std::string& name, Account& account,
                   std::string& error);

// Copies of programs in a fresh folder that any account may enter and
// execute from, but only root may change; removed by Remove().
class ReachableCopies {
 public:
  ReachableCopies() = default;
  ReachableCopies(const ReachableCopies&) = delete;
  ReachableCopies& operator=(const ReachableCopies&) = delete;
  ~ReachableCopies() { Remove(); }

  // The copy's path, or "" with the cause in error.
  std::string Copy(const std::string& program, const std::string& name,
                   std::string& error);
  void Remove();

 private:
  std::string folder_;
  std::vector<std::string> files_;
};

#endif
