// SPDX-License-Identifier: MIT
#include "subprocess_windows.h"

#include <cstring>
#include <stdexcept>

#include "read_file.h"

namespace {

std::string TempPath(const char* tag) {
  char folder[MAX_PATH];
  char path[MAX_PATH];
  if (GetTempPathA(MAX_PATH, folder) == 0 ||
      GetTempFileNameA(folder, tag, 0, path) == 0) {
    throw std::runtime_error("no temporary file");
  }
  return path;
}

// One argument as the C runtime splits a command line: quoted, with the
// backslashes before a quote doubled.
std::string Quoted(const std::string& arg) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

HANDLE Inheritable(const std::string& path, DWORD access, DWORD creation) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const HANDLE file =
      CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open " + path);
  }
  return file;
}

// Our environment with the extra entries after it, as CreateProcess takes it.
std::string EnvironmentBlock(const std::vector<std::string>& extra) {
  std::string block;
  char* own = GetEnvironmentStringsA();
  for (const char* entry = own; *entry != '\0'; entry += strlen(entry) + 1) {
    block.append(entry, strlen(entry) + 1);
  }
  FreeEnvironmentStringsA(own);
  for (const std::string& entry : extra)
    block.append(entry.c_str(), entry.size() + 1);
  return block + '\0';
}

}  // namespace

std::string WindowsPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

RunResult RunProgramInClass(const std::vector<std::string>& argv,
                            DWORD priorityClass, const RunOptions& options) {
  const std::string outPath = options.stdoutPath.empty()
                                  ? TempPath("out")
                                  : WindowsPath(options.stdoutPath);
  const std::string errPath = TempPath("err");
  const HANDLE in = Inheritable(
      options.stdinPath.empty() ? "NUL" : WindowsPath(options.stdinPath),
      GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = Inheritable(
      outPath, GENERIC_WRITE,
      options.stdoutPath.empty() ? TRUNCATE_EXISTING : CREATE_ALWAYS);
  const HANDLE err = Inheritable(errPath, GENERIC_WRITE, TRUNCATE_EXISTING);

  std::string commandLine;
  for (const std::string& arg : argv) {
    commandLine += (commandLine.empty() ? "" : " ") + Quoted(WindowsPath(arg));
  }
  std::string environment;
  if (!options.environment.empty()) {
    environment = EnvironmentBlock(options.environment);
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = options.closeStdout ? nullptr : out;
  startup.hStdError = err;
  PROCESS_INFORMATION child = {};
  const BOOL created =
      CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE,
                     priorityClass != 0 ? CREATE_SUSPENDED : 0,
                     environment.empty() ? nullptr : &environment[0], nullptr,
                     &startup, &child);
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!created) throw std::runtime_error("cannot start " + argv[0]);
  if (priorityClass != 0) {
    SetPriorityClass(child.hProcess, priorityClass);
    ResumeThread(child.hThread);
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);

  RunResult result;
  result.exitCode = static_cast<int>(status);
  if (options.stdoutPath.empty()) {
    result.out = ReadFile(outPath);
    DeleteFileA(outPath.c_str());
  }
  result.err = ReadFile(errPath);
  DeleteFileA(errPath.c_str());
  return result;
}

RunResult RunProgram(const std::vector<std::string>& argv,
                     const RunOptions& options) {
  return RunProgramInClass(argv, 0, options);
}
