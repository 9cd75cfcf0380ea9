/*
 * Starts the program under test with fork and execve. The parent waits for it to end, then returns
 * its status with the text it wrote. Output goes to files in a scratch tree, not pipes, so a long
 * run cannot stall on a full pipe while the parent sits in waitpid.
 */
#include "e2e/support/run_purvek.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "support/temp_tree.h"

#ifndef PURVEK_BINARY
#define PURVEK_BINARY "purvek"
#endif

std::string PurvekBinary() {
  const char* override = ::getenv("PURVEK_TEST_BINARY");
  return override ? override : PURVEK_BINARY;
}

ProcessResult RunPurvek(const ProcessOptions& options) {
  TempTree scratch;
  const std::string outPath = scratch.Path("stdout");
  const std::string errPath = scratch.Path("stderr");
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) _exit(126);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    if (options.output == OutputTo::Closed) {
      ::close(1);
    } else {
      int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      // If the parent had descriptor 1 closed, open may return 1 itself, and closing it would undo
      // the redirection.
      if (out != 1) ::close(out);
    }
    if (in > 2) ::close(in);
    if (err > 2) ::close(err);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    for (const std::string& e : options.environment) env.push_back(e);
    std::vector<char*> envp;
    // envp points into the strings of env, so env must not grow from here on.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string binary = PurvekBinary();
    std::vector<std::string> args = options.arguments;
    std::vector<char*> argv = {binary.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execve(binary.c_str(), argv.data(), envp.data());
    // Skips destructors and exit handlers, since the scratch tree belongs to the parent.
    _exit(127);
  }
  int wstatus = 0;
  while (::waitpid(child, &wstatus, 0) < 0) {
  }
  ProcessResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // With OutputTo::Closed the file is never created, and output stays empty.
  if (HostFileExists(outPath)) result.output = ReadHostFile(outPath);
  result.errors = ReadHostFile(errPath);
  return result;
}
