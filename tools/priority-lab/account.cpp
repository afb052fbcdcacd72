// SPDX-License-Identifier: MIT
#include "account.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "lab_dir.h"

namespace {

// Names that are safe as part of a file name; any other becomes its uid.
std::string FileNameOf(const std::string& name, uid_t uid) {
  bool plain =
      !name.empty() && name.size() <= 32 && name[0] != '.' && name[0] != '-';
  for (const char c : name) {
    plain =
        plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.');
  }
  return plain ? name : "uid" + std::to_string(uid);
}

}  // namespace

Account InvokingAccount() {
  Account account;
  account.uid = geteuid();
  account.gid = getegid();
  const passwd* entry = getpwuid(account.uid);
  account.name =
      entry != nullptr ? entry->pw_name : std::to_string(account.uid);
  account.fileName =
      FileNameOf(entry != nullptr ? account.name : "", account.uid);
  return account;
}

bool LookUpAccount(const std::string& name, Account& account,
                   std::string& error) {
  errno = 0;
  const passwd* entry = getpwnam(name.c_str());
  if (entry == nullptr) {
    error = errno != 0 ? std::strerror(errno) : "no such account";
    return false;
  }
  account.name = entry->pw_name;
  account.uid = entry->pw_uid;
  account.gid = entry->pw_gid;
  account.fileName = FileNameOf(account.name, account.uid);
  account.drop = true;
  // Its groups as initgroups would set them, read here so that the child
  // only has to apply them.
  int count = 16;
  for (int tries = 0; tries < 8; ++tries) {
    account.groups.assign(static_cast<std::size_t>(count), 0);
    int have = count;
    if (getgrouplist(entry->pw_name, entry->pw_gid, account.groups.data(),
                     &have) >= 0) {
      account.groups.resize(static_cast<std::size_t>(have));
      return true;
    }
    count = have > count ? have : count * 2;
  }
  error = "its groups could not be read";
  return false;
}

std::string ReachableCopies::Copy(const std::string& program,
                                  const std::string& name, std::string& error) {
  if (folder_.empty()) {
    std::string folder = "/tmp/priority-lab-XXXXXX";
    if (mkdtemp(&folder[0]) == nullptr) {
      error = std::string("no folder for the copies: ") + std::strerror(errno);
      return "";
    }
    folder_ = folder;
  }
  const int in = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = in < 0 ? std::strerror(errno) : "not a regular file";
    if (in >= 0) close(in);
    return "";
  }
  const std::string copy = folder_ + "/" + name;
  const int out =
      open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (out < 0) {
    error = std::strerror(errno);
    close(in);
    return "";
  }
  files_.push_back(copy);
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(got)));
    if (!ok) break;
  }
  if (!ok) error = std::strerror(errno);
  ok = ok && fchmod(out, 0755) == 0 && chmod(folder_.c_str(), 0755) == 0;
  if (!ok && error.empty()) error = std::strerror(errno);
  close(in);
  if (close(out) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  return ok ? copy : "";
}

void ReachableCopies::Remove() {
  for (const std::string& file : files_) unlink(file.c_str());
  files_.clear();
  if (!folder_.empty()) rmdir(folder_.c_str());
  folder_.clear();
}
