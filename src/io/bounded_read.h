// SPDX-License-Identifier: MIT
// A regular file read whole into memory, up to a bound: a table, a record or
// a file of the system, where a FIFO or a device in its place would have a
// tool wait or read without end.
#ifndef PRIORITY_TRACE_IO_BOUNDED_READ_H
#define PRIORITY_TRACE_IO_BOUNDED_READ_H

#include <fcntl.h>

#include <cstddef>
#include <string>

#include "io/file_identity.h"

enum class FileRead {
  kRead,        // text holds the whole file
  kMissing,     // there is nothing by that name (ENOENT)
  kNotRegular,  // a folder, a FIFO, a device or a socket: not read
  kTooLong,     // more than the bound: text holds the first most bytes
  kFailed,      // it could not be opened or read; error tells why
};

struct FileText {
  FileRead outcome = FileRead::kFailed;
  std::string text;
  int error = 0;      // kMissing and kFailed: the errno
  FileIdentity file;  // what was opened, where it could be told
};

// Whether a link in name's place is followed.
enum class Links { kFollow, kRefuse };

// Reads name (relative to folder where it is not absolute, as openat takes
// it; AT_FDCWD for the working folder) if it is a regular file of at most
// most bytes. A file of exactly most bytes is read; one byte more is
// kTooLong, found without reading more than one byte past the bound. Opened
// without waiting, so that a FIFO in its place is refused, not waited on;
// with Links::kRefuse a link is kFailed (ELOOP).
FileText ReadRegularFile(int folder, const std::string& name, std::size_t most,
                         Links links = Links::kFollow);

// The same of a file opened already, from its start whatever its offset,
// which is left as it was.
FileText ReadOpenedFile(int fd, std::size_t most);

#endif
