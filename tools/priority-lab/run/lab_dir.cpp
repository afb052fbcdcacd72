// SPDX-License-Identifier: MIT
#include "run/lab_dir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "io/messages.h"
#include "io/owned_fd.h"
#include "text/escape.h"

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsEmptyFolder(int fd) {
  OwnedFd copy(dup(fd));
  DIR* folder = copy ? fdopendir(copy.get()) : nullptr;
  if (folder == nullptr) return false;
  copy.Release();  // the folder's now, closed with it
  bool empty = true;
  for (const dirent* entry; empty && (entry = readdir(folder)) != nullptr;) {
    empty = std::strcmp(entry->d_name, ".") == 0 ||
            std::strcmp(entry->d_name, "..") == 0;
  }
  closedir(folder);
  return empty;
}

// Why the folder is not one the lab may write into, or "": as ssh insists
// for its own, the lab's account owns it and no other may write it (the
// group's bits are an access list's mask).
std::string WhyNotOwn(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::strerror(errno);
  if (st.st_uid != geteuid()) {
    return "belongs to another account (uid " + std::to_string(st.st_uid) + ")";
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "other accounts may write it";
  }
  return "";
}

// The file name of name in dir, and the descriptor of the folder it is in.
int FolderOf(const LabDir& dir, const std::string& name, std::string& leaf) {
  for (const auto& sub : {std::make_pair("reports/", dir.reports),
                          std::make_pair("models/", dir.models)}) {
    const std::size_t length = std::strlen(sub.first);
    if (name.compare(0, length, sub.first) == 0) {
      leaf = name.substr(length);
      return sub.second;
    }
  }
  leaf = name;
  return dir.fd;
}

}  // namespace

std::string DefaultLabDirName() {
  const time_t now = time(nullptr);
  tm local;
  char name[64];
  if (localtime_r(&now, &local) == nullptr ||
      strftime(name, sizeof name, "priority-lab-%Y%m%d-%H%M%S", &local) == 0) {
    return "priority-lab";
  }
  return name;
}

bool OpenLabDir(const std::string& asked, bool isDefault, LabDir& dir,
                std::string& error) {
  std::string path = asked;
  bool made = mkdir(path.c_str(), 0755) == 0;
  for (int next = 2; isDefault && !made && errno == EEXIST && next <= 99;
       ++next) {
    path = asked + "-" + std::to_string(next);
    made = mkdir(path.c_str(), 0755) == 0;
  }
  const std::string shown = EscapeText(path);
  if (!made && (errno != EEXIST || isDefault)) {
    error = shown + ": " + std::strerror(errno);
    return false;
  }
  // Through no link: only a folder that is what it says.
  OwnedFd fd(open(path.c_str(), kFolderFlags));
  if (!fd) {
    error = shown + (errno == ENOTDIR || errno == ELOOP
                         ? std::string(": exists and is not a folder")
                         : ": " + std::string(std::strerror(errno)));
    return false;
  }
  // Checked on what was opened, made new or not: a name in a shared folder
  // may have been swapped since.
  std::string why = WhyNotOwn(fd.get());
  if (why.empty() && !IsEmptyFolder(fd.get())) why = "exists and is not empty";
  if (!why.empty()) {
    error = shown + ": " + why;
    return false;
  }
  dir.path = path;
  dir.fd = fd.Release();
  for (int* sub : {&dir.reports, &dir.models}) {
    const char* name = sub == &dir.reports ? "reports" : "models";
    if (mkdirat(dir.fd, name, 0755) != 0 ||
        (*sub = openat(dir.fd, name, kFolderFlags)) < 0) {
      error = shown + "/" + name + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

int CreateInLabDir(const LabDir& dir, const std::string& name,
                   std::string& error) {
  std::string leaf;
  const int folder = FolderOf(dir, name, leaf);
  const int fd =
      openat(folder, leaf.c_str(),
             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = EscapeText(dir.path + "/" + name) + ": " + std::strerror(errno);
  }
  return fd;
}

int ReopenToWrite(const LabDir& dir, const std::string& name, int fd,
                  std::string& error) {
  std::string leaf;
  const int folder = FolderOf(dir, name, leaf);
  OwnedFd again(
      openat(folder, leaf.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat made, opened;
  if (again && fstat(fd, &made) == 0 && fstat(again.get(), &opened) == 0 &&
      made.st_dev == opened.st_dev && made.st_ino == opened.st_ino) {
    return again.Release();
  }
  error = EscapeText(dir.path + "/" + name) + ": " +
          (!again ? std::strerror(errno) : "replaced as it was made");
  return -1;
}

namespace {

std::string ThroughProc(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

int CreatePendingInLabDir(const LabDir& dir, const std::string& name,
                          bool& named, std::string& error) {
  std::string leaf;
  const int folder = FolderOf(dir, name, leaf);
  OwnedFd fd(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644));
  // It is reopened and named through /proc, which must be there to do so.
  if (fd && access(ThroughProc(fd.get()).c_str(), F_OK) == 0) {
    named = false;
    return fd.Release();
  }
  fd.Close();
  named = true;
  return CreateInLabDir(dir, name, error);
}

int ReopenPendingToWrite(const LabDir& dir, const std::string& name, int fd,
                         bool named, std::string& error) {
  if (named) return ReopenToWrite(dir, name, fd, error);
  const int again = open(ThroughProc(fd).c_str(), O_WRONLY | O_CLOEXEC);
  if (again < 0) {
    error = EscapeText(dir.path + "/" + name) + ": " + std::strerror(errno);
  }
  return again;
}

bool NamePending(const LabDir& dir, const std::string& name, int fd, bool named,
                 std::string& error) {
  if (named) return true;
  std::string leaf;
  const int folder = FolderOf(dir, name, leaf);
  if (linkat(AT_FDCWD, ThroughProc(fd).c_str(), folder, leaf.c_str(),
             AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  error = EscapeText(dir.path + "/" + name) + ": " + std::strerror(errno);
  return false;
}

bool WriteWholeInLabDir(const LabDir& dir, const std::string& name,
                        const std::string& text) {
  std::string error;
  bool named = false;
  OwnedFd fd(CreatePendingInLabDir(dir, name, named, error));
  if (!fd) {
    Complain(error);
    return false;
  }
  const std::string where = EscapeText(dir.path + "/" + name) + ": ";
  bool ok = WriteAll(fd.get(), text);
  if (!ok) error = where + std::strerror(errno);
  bool hasName = named;
  if (ok && !named) {
    hasName = ok = NamePending(dir, name, fd.get(), named, error);
  }
  if (!fd.Close() && ok) {
    error = where + std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    // No half file: it would show less than the folder holds.
    if (hasName) RemoveFromLabDir(dir, name);
    Complain(error);
  }
  return ok;
}

void RemoveFromLabDir(const LabDir& dir, const std::string& name) {
  std::string leaf;
  const int folder = FolderOf(dir, name, leaf);
  unlinkat(folder, leaf.c_str(), 0);
}
