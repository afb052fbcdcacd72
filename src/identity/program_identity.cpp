// SPDX-License-Identifier: MIT
// The program's identity, in its file: compiled into each program of ours
// with its name, so that priority-lab, which hashes the file it runs, can
// tell a build of this project (and which) from any other file by reading
// it. Nothing refers to it; the program does and prints just what it did
// without it.
#include "source_commit_found.h"

#if PRIORITY_TRACE_TREE_CHANGED
#define PRIORITY_TRACE_CHANGES "+changes"
#else
#define PRIORITY_TRACE_CHANGES ""
#endif

[[gnu::used]] static const char kProgramIdentity[] =
    "priority-trace-build: " PRIORITY_TRACE_PROGRAM " " PRIORITY_TRACE_VERSION
    " " PRIORITY_TRACE_COMMIT PRIORITY_TRACE_CHANGES;
