// SPDX-License-Identifier: MIT
#include "setup/account.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "io/owned_fd.h"
#include "io/write_all.h"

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
  const bool number = !name.empty() && name.size() <= 10 &&
                      name.find_first_not_of("0123456789") == std::string::npos;
  const unsigned long id = number ? std::stoul(name) : 0;
  if (number && id >= static_cast<unsigned long>(static_cast<uid_t>(-1))) {
    error = "no such account";
    return false;
  }
  errno = 0;
  const passwd* entry =
      number ? getpwuid(static_cast<uid_t>(id)) : getpwnam(name.c_str());
  account.drop = true;
  if (entry == nullptr && number && errno == 0) {
    // As setpriv --reuid=N --regid=N --clear-groups.
    account.uid = static_cast<uid_t>(id);
    account.gid = static_cast<gid_t>(id);
    account.name = name;
    account.fileName = "uid" + name;
    account.groups.clear();
    return true;
  }
  if (entry == nullptr) {
    error = errno != 0 ? std::strerror(errno) : "no such account";
    return false;
  }
  account.name = entry->pw_name;
  account.uid = entry->pw_uid;
  account.gid = entry->pw_gid;
  account.fileName = FileNameOf(account.name, account.uid);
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

ReachableCopies::~ReachableCopies() {
  for (const int fd : fds_) close(fd);
}

bool ReachableCopies::Copy(const std::string& program, const std::string& name,
                           ProgramCopy& copy, std::string& error) {
  const OwnedFd in(open(program.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (!in || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = !in ? std::strerror(errno) : "not a regular file";
    return false;
  }
  // Executable whatever vm.memfd_noexec says, where the kernel knows the
  // flag (Linux 6.3 on).
  constexpr unsigned kExec = 0x0010U;
  constexpr unsigned kFlags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  int fd = memfd_create(name.c_str(), kFlags | kExec);
  if (fd < 0 && errno == EINVAL) fd = memfd_create(name.c_str(), kFlags);
  if (fd < 0) {
    error = std::string("no copy in memory: ") + std::strerror(errno);
    return false;
  }
  fds_.push_back(fd);
  bool ok = true;
  bool first = true;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(in.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    if (first) copy.script = got >= 2 && buffer[0] == '#' && buffer[1] == '!';
    first = false;
    ok = WriteAll(fd, std::string_view(buffer, static_cast<std::size_t>(got)));
    if (!ok) break;
  }
  const int cause = errno;
  if (!ok) {
    error = std::strerror(cause);
    return false;
  }
  // Executable by every account, readable by none but root; a script must
  // be read by its interpreter. Sealed, so that nothing changes it now.
  if (fchmod(fd, copy.script ? 0755 : 0711) != 0 ||
      fcntl(fd, F_ADD_SEALS,
            F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
    error = std::strerror(errno);
    return false;
  }
  copy.fd = fd;
  return true;
}
