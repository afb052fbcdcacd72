// SPDX-License-Identifier: MIT
#include "subprocess.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "read_file.h"

extern char** environ;

namespace {

std::string TempPath(const char* tag) {
  std::string path = std::string(P_tmpdir) + "/pt-" + tag + "-XXXXXX";
  const int fd = mkstemp(&path[0]);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  return path;
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv,
                     const RunOptions& options) {
  const std::string outPath =
      options.stdoutPath.empty() ? TempPath("out") : options.stdoutPath;
  const std::string errPath = TempPath("err");

  // Ours, with the options' entries in place of any of the same name.
  std::vector<std::string> environment = options.environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string own = *entry;
    const std::string name = own.substr(0, own.find('=') + 1);
    bool replaced = false;
    for (const std::string& given : options.environment) {
      replaced = replaced || given.rfind(name, 0) == 0;
    }
    if (!replaced) environment.push_back(own);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(&arg[0]);
  argp.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const std::string inPath =
        options.stdinPath.empty() ? "/dev/null" : options.stdinPath;
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (options.closeStdout) close(STDOUT_FILENO);
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);

  RunResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (options.stdoutPath.empty()) {
    result.out = ReadFile(outPath);
    unlink(outPath.c_str());
  }
  result.err = ReadFile(errPath);
  unlink(errPath.c_str());
  return result;
}

RunOptions WithoutLeakCheck(RunOptions options) {
  const char* own = getenv("ASAN_OPTIONS");
  options.environment.push_back(std::string("ASAN_OPTIONS=") +
                                (own != nullptr ? own : "") +
                                ":detect_leaks=0");
  return options;
}

RunOptions UnderStrace(RunOptions options) { return WithoutLeakCheck(options); }
