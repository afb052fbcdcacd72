// SPDX-License-Identifier: MIT
// Where a tool writes what it made, opened as the shell's > opens it, and
// never onto what it read.
#ifndef PRIORITY_TRACE_IO_OUTPUT_FILE_H
#define PRIORITY_TRACE_IO_OUTPUT_FILE_H

#include <cstddef>
#include <string>
#include <vector>

#include "io/file_identity.h"
#include "io/owned_fd.h"

enum class OutputOpened { kOpened, kFailed, kIsInput };

struct OutputFile {
  OutputOpened outcome = OutputOpened::kFailed;
  int fd = -1;    // kOpened: where to write (STDOUT_FILENO for standard output)
  OwnedFd file;   // kOpened onto a name: fd, closed with it
  int error = 0;  // kFailed: the errno of what failed
  std::size_t input = 0;  // kIsInput: which of the inputs it is
  // kIsInput: a FIFO, or a file open for appending (>>): writing would add
  // to what is read rather than replace it.
  bool addsToInput = false;
};

// Opens path ("" for standard output) once every input has been read: an
// existing file is cut to nothing and written from its start, so that it
// stays the file it was (its owner, mode and ACL kept); one that is not
// there is made with mode 0666 less the umask; a FIFO waits for its reader.
// An output that is one of inputs (compared on the opened descriptor,
// before anything is cut; a terminal or another character device may be
// both) is kIsInput, and a FIFO that is an input is told at once instead of
// waited on. A standard output that was closed when the tool started fails
// with EBADF, as does a directory with EISDIR.
OutputFile OpenOutputFile(const std::string& path,
                          const std::vector<FileIdentity>& inputs);

// Ends an output that was opened: closes its descriptor, standard output's
// too, as a file system may tell a failed write only then. False with errno
// set where that failed.
bool CloseOutputFile(OutputFile& output);

#endif
