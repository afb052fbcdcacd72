// SPDX-License-Identifier: MIT
// Windows only: a program started in a given priority class.
#ifndef PRIORITY_TRACE_TESTS_SUBPROCESS_WINDOWS_H
#define PRIORITY_TRACE_TESTS_SUBPROCESS_WINDOWS_H

#include <windows.h>

#include <string>
#include <vector>

#include "subprocess.h"

// Created suspended, put in priorityClass, then let run.
RunResult RunProgramInClass(const std::vector<std::string>& argv,
                            DWORD priorityClass,
                            const RunOptions& options = {});

// A path of the Linux host as Wine names it (Z: is the root there); others
// are left as they are.
std::string WindowsPath(const std::string& path);

#endif
