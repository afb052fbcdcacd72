// SPDX-License-Identifier: MIT
#include "steps/step_files.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "io/gzip.h"
#include "io/messages.h"
#include "io/owned_fd.h"
#include "text/escape.h"

bool OpenStepFiles(const LabDir& dir, const std::string& base,
                   const std::string& outSuffix, StepFiles& files,
                   std::string& error) {
  files.outName = base + outSuffix;
  files.errName = base + ".stderr";
  files.out = CreatePendingInLabDir(dir, files.outName, files.outNamed, error);
  if (files.out < 0) return false;
  files.err = CreatePendingInLabDir(dir, files.errName, files.errNamed, error);
  if (files.err < 0) return false;
  files.childOut = ReopenPendingToWrite(dir, files.outName, files.out,
                                        files.outNamed, error);
  if (files.childOut < 0) return false;
  files.childErr = ReopenPendingToWrite(dir, files.errName, files.err,
                                        files.errNamed, error);
  return files.childErr >= 0;
}

bool CloseStepFiles(const LabDir& dir, StepFiles& files, bool keepOut,
                    bool keepErr) {
  for (int* fd : {&files.childOut, &files.childErr}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  bool named = true;
  std::string error;
  const auto finish = [&](int& fd, const std::string& name, bool wasNamed,
                          bool keep) {
    if (fd < 0) return;
    if (!keep && wasNamed) RemoveFromLabDir(dir, name);
    if (keep && !NamePending(dir, name, fd, wasNamed, error)) {
      Complain(error);
      named = false;
    }
    close(fd);
    fd = -1;
  };
  finish(files.err, files.errName, files.errNamed, keepErr);
  finish(files.out, files.outName, files.outNamed, keepOut);
  if (!keepErr) files.errName.clear();
  return named;
}

bool KeepOutCompressed(const LabDir& dir, const StepFiles& files,
                       const std::string& name, std::string& error) {
  bool named = false;
  OwnedFd fd(CreatePendingInLabDir(dir, name, named, error));
  if (!fd) return false;
  std::string why;
  bool ok = GzipFile(files.out, fd.get(), why) &&
            NamePending(dir, name, fd.get(), named, error);
  if (ok && !fd.Close()) {
    why = strerror(errno);
    ok = false;
  }
  if (!why.empty()) error = EscapeText(dir.path + "/" + name) + ": " + why;
  // No half file: where it was named at once, it goes.
  if (!ok && named) RemoveFromLabDir(dir, name);
  return ok;
}

bool ErrIsEmpty(int fd) { return lseek(fd, 0, SEEK_END) == 0; }
