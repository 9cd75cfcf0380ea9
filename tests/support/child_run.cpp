/*
 * Forks the test process and runs PurvekMain in the child, whose two output streams share one
 * pipe. The parent gathers the text until the pipe ends, then turns the wait status into a
 * ChildRun. Both reset calls come before prepare so that they can't undo the hooks it sets, and
 * those hooks vanish with the child.
 */
#include "support/child_run.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "files/files.h"
#include "host/host.h"
#include "run/cli.h"
#include "support/program_errors.h"
#include "support/run_state.h"

ChildRun RunPurvekInChild(const std::string& root, const std::vector<std::string>& arguments,
                          const std::function<void()>& prepare, const std::function<void()>& afterRun) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  // Nothing the test program has buffered may reach the child's output: a
  // memory checker flushes the buffers a child inherited when it ends.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(pipeEnds[0]);
    ::dup2(pipeEnds[1], 1);
    ::dup2(pipeEnds[1], 2);
    ::close(pipeEnds[1]);
    ::alarm(30);  // a run that hangs ends the child, not the test
    ::setenv("PURVEK_DRIVES", ("C=" + root).c_str(), 1);
    ::unsetenv("QDR");
    ::unsetenv("PURVEK_SCREEN_DUMP");
    ResetHost();
    ResetFileServices();
    if (prepare) prepare();
    const int status = PurvekMain(arguments);
    if (afterRun) afterRun();
    ::_exit(status & 0xff);
  }
  ::close(pipeEnds[1]);
  ChildRun run;
  char buffer[4096];
  // The pipe is drained before waitpid: a child with more output than the pipe holds would
  // otherwise block and never end.
  for (;;) {
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (got > 0) {
      run.output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeEnds[0]);
  int wstatus = 0;
  while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(wstatus)) {
    run.killed = WTERMSIG(wstatus) == SIGKILL;
    // Signals map as in a shell, so a run ended by the alarm (SIGALRM, 14) gives 142.
    run.status = 128 + WTERMSIG(wstatus);
  } else {
    run.status = WEXITSTATUS(wstatus);
  }
  RecordProgramErrors(run.output);
  return run;
}

std::string ProgramErrorLine(int code, int section) {
  // Adding 100 and dropping the first digit keeps a leading zero: code 5 becomes 105, then "05",
  // and prints as 0500.
  return "Program Error " + std::to_string(100 + code % 100).substr(1) + "00:" + std::to_string(section) +
         " Occured. . .";
}
