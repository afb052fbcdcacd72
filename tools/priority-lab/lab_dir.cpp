// SPDX-License-Identifier: MIT
#include "lab_dir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "report/escape.h"

namespace {

bool IsEmptyFolder(int fd) {
  const int copy = dup(fd);
  if (copy < 0) return false;
  DIR* folder = fdopendir(copy);
  if (folder == nullptr) {
    close(copy);
    return false;
  }
  bool empty = true;
  for (const dirent* entry; empty && (entry = readdir(folder)) != nullptr;) {
    empty = std::strcmp(entry->d_name, ".") == 0 ||
            std::strcmp(entry->d_name, "..") == 0;
  }
  closedir(folder);
  return empty;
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

bool OpenLabDir(const std::string& path, LabDir& dir, std::string& error) {
  const std::string shown = EscapeText(path);
  const bool made = mkdir(path.c_str(), 0755) == 0;
  if (!made && errno != EEXIST) {
    error = shown + ": " + std::strerror(errno);
    return false;
  }
  // Through no link: only a folder that is what it says.
  const int fd =
      open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = shown + (errno == ENOTDIR || errno == ELOOP
                         ? std::string(": exists and is not a folder")
                         : ": " + std::string(std::strerror(errno)));
    return false;
  }
  if (!made && !IsEmptyFolder(fd)) {
    close(fd);
    error = shown + ": exists and is not empty";
    return false;
  }
  for (const char* sub : {"reports", "models"}) {
    if (mkdirat(fd, sub, 0755) != 0) {
      error = shown + "/" + sub + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
  }
  dir.path = path;
  dir.fd = fd;
  return true;
}

int CreateInLabDir(const LabDir& dir, const std::string& name,
                   std::string& error) {
  const int fd =
      openat(dir.fd, name.c_str(),
             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = EscapeText(dir.path + "/" + name) + ": " + std::strerror(errno);
  }
  return fd;
}

void RemoveFromLabDir(const LabDir& dir, const std::string& name) {
  unlinkat(dir.fd, name.c_str(), 0);
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

bool ReadBack(int fd, std::size_t most, std::string& text) {
  text.clear();
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (text.size() + static_cast<std::size_t>(got) > most) return false;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}
