// SPDX-License-Identifier: MIT
// The lab's folder: made new, or taken only while empty, the lab's own and
// closed to other accounts' writes; every file in it created new, never one
// replaced, through descriptors of its folders, so no link is followed.
#ifndef PRIORITY_LAB_RUN_LAB_DIR_H
#define PRIORITY_LAB_RUN_LAB_DIR_H

#include <cstddef>
#include <string>

#include "io/write_all.h"

struct LabDir {
  std::string path;
  int fd = -1;
  int reports = -1;  // reports/ and models/ in it
  int models = -1;
};

// The default name, priority-lab-YYYYmmdd-HHMMSS, in local time.
std::string DefaultLabDirName();

// Makes path with reports/ and models/ in it; false with the cause in error
// when it exists and is not an empty folder of the lab's own account that
// no other may write, or cannot be made. A default name is only ever made
// new: where it exists, the next free of NAME-2 ... NAME-99.
bool OpenLabDir(const std::string& path, bool isDefault, LabDir& dir,
                std::string& error);

// A new file at name (such as "reports/x.txt"), open for reading and
// writing, or -1 with the cause in error.
int CreateInLabDir(const LabDir& dir, const std::string& name,
                   std::string& error);

// The file made at name, opened again for writing only, as a child gets
// it; -1 with the cause in error when it is not the file fd is.
int ReopenToWrite(const LabDir& dir, const std::string& name, int fd,
                  std::string& error);

// A file that takes its name only once it is complete: made unnamed in
// name's folder where the file system allows, so that a lab killed outright
// leaves nothing of it, or else at name at once (named). Open for reading
// and writing, or -1 with the cause in error.
int CreatePendingInLabDir(const LabDir& dir, const std::string& name,
                          bool& named, std::string& error);

// The pending file opened again for writing only, as a child gets it; -1
// with the cause in error.
int ReopenPendingToWrite(const LabDir& dir, const std::string& name, int fd,
                         bool named, std::string& error);

// Gives a complete pending file its name (nothing to do where it has it);
// false with the cause in error.
bool NamePending(const LabDir& dir, const std::string& name, int fd, bool named,
                 std::string& error);

// Writes text as the new file name, named only once it is whole: a failed
// write leaves nothing at name (where the file system has unnamed files; a
// half file is removed where it has not). False, told on standard error,
// when it fails.
bool WriteWholeInLabDir(const LabDir& dir, const std::string& name,
                        const std::string& text);

// Removes a file the lab made.
void RemoveFromLabDir(const LabDir& dir, const std::string& name);

#endif
