/*
 * Starts a program in a forked child, wired to pipes or to a pseudo-terminal, and gathers what it
 * writes until it has exited and its outputs have ended. Both run functions prepare the argument
 * and environment arrays before the fork, set up the descriptors in the child and leave through
 * Exec. The parent closes its copies of the child's ends and hands the rest to Collect, which also
 * enforces the timeout. The gathered output then goes to RecordProgramErrors.
 */
#include "support/run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "support/program_errors.h"

namespace {

// The pointers aim into the given strings, so the vector must stay alive and unchanged until exec.
// The closing null is what execve takes as the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The child's side after fork: working directory, then exec. Only
// async-signal-safe calls from here on.
[[noreturn]] void Exec(const ProgramOptions& options, char** argv, char** envp) {
  // An exit status of 126 means the child could not be set up, 127 that the program could not be
  // executed.
  if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) _exit(126);
  ::execve(options.program.c_str(), argv, envp);
  _exit(127);
}

// Monotonic time, so a change of the system clock does not move a deadline.
double Now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A child killed by SIGKILL, signal 9, gives 137.
int DecodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// Reads the descriptors until each has ended (end of file, or EIO on a
// terminal whose other side is closed) and the child has exited, killing it
// at the deadline.
// The first source is closed once it gave firstLimit bytes (-1: never).
void Collect(pid_t child, const std::vector<std::pair<int, std::string*>>& sources, int timeoutSeconds,
             ProgramResult& result, long firstLimit = -1) {
  double deadline = Now() + timeoutSeconds;
  std::vector<pollfd> open;
  for (const auto& source : sources) open.push_back({source.first, POLLIN, 0});
  bool exited = false;
  int raw = 0;
  // Both conditions are needed: a child may close its outputs and run on, and a process it started
  // may hold a pipe open after the child has exited.
  while (!open.empty() || !exited) {
    // Once the child is reaped it must not be waited for again, hence the test of exited first.
    if (!exited && ::waitpid(child, &raw, WNOHANG) == child) exited = true;
    if (Now() > deadline && !result.timedOut) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
    }
    // With no descriptor left to poll, a short sleep keeps the wait for the exit from spinning.
    if (open.empty()) {
      if (!exited) ::usleep(10000);
      continue;
    }
    ::poll(open.data(), open.size(), 50);
    // The index moves on only past entries that stay; after an erase the next entry already stands
    // at i.
    for (std::size_t i = 0; i < open.size();) {
      if (open[i].revents == 0) {
        ++i;
        continue;
      }
      char buffer[4096];
      std::size_t want = sizeof buffer;
      const bool limited = firstLimit >= 0 && !sources.empty() && open[i].fd == sources.front().first;
      // Asks for no more than the limit still allows. With a limit of 5000 the reads ask for at
      // most 4096 and then, if that was filled, 904.
      if (limited) want = std::min(want, static_cast<std::size_t>(firstLimit) - sources.front().second->size());
      // A want of 0 is handled like the end of the file, so our end is closed and the program's
      // later writes find no reader.
      ssize_t n = want == 0 ? 0 : ::read(open[i].fd, buffer, want);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        for (const auto& source : sources) {
          if (source.first == open[i].fd) source.second->append(buffer, static_cast<std::size_t>(n));
        }
        ++i;
        continue;
      }
      ::close(open[i].fd);
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  result.status = DecodeStatus(raw);
}

}  // namespace

std::vector<std::string> TestEnvironment(const std::vector<std::string>& more) {
  std::map<std::string, std::string> byName;
  std::vector<std::string> order;
  auto add = [&](const std::string& entry) {
    // A repeated name replaces the value but keeps its first place: "LANG=C" in more takes the
    // position of LANG=C.UTF-8.
    std::string name = entry.substr(0, entry.find('='));
    if (!byName.count(name)) order.push_back(name);
    byName[name] = entry;
  };
  const char* path = ::getenv("PATH");
  add(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  const char* home = ::getenv("HOME");
  add(std::string("HOME=") + (home ? home : "/"));
  add("LANG=C.UTF-8");
  for (const std::string& entry : more) add(entry);
  std::vector<std::string> environment;
  for (const std::string& name : order) environment.push_back(byName[name]);
  return environment;
}

ProgramResult RunRedirected(const ProgramOptions& options) {
  std::vector<std::string> argvStrings = {options.program};
  argvStrings.insert(argvStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> envStrings = options.environment;
  // Built before the fork, because allocating memory in the child is not async-signal-safe.
  std::vector<char*> argv = Pointers(argvStrings), envp = Pointers(envStrings);

  int out[2], err[2];
  // The close-on-exec flag drops the original pipe ends at exec, while the copies dup2 makes on 1
  // and 2 stay open. A leftover write end in the program would keep Collect from seeing the end.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // A reader that has gone before the program writes anything.
  if (options.readOutputBytes == 0) ::close(out[0]);
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    // When a file takes standard output, nothing keeps the pipe's write end open after exec, so
    // Collect sees that pipe end at once with no bytes.
    if (!options.outputTo.empty()) {
      int file = ::open(options.outputTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0) _exit(126);
      ::dup2(file, 1);
      ::dup2(err[1], 2);
    } else if (options.appendOutputTo.empty()) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
    } else {
      // Both descriptors are copies of one open file, so output and errors land in the order they
      // are written.
      int file = ::open(options.appendOutputTo.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (file < 0) _exit(126);
      ::dup2(file, 1);
      ::dup2(file, 2);
    }
    // Comes after the redirections, since a dup2 onto 1 would open it again.
    if (options.closeOutput) ::close(1);
    Exec(options, argv.data(), envp.data());
  }
  ::close(out[1]);
  ::close(err[1]);
  ProgramResult result;
  // The read end of standard output was closed before the fork, so only the errors are left to
  // collect.
  if (options.readOutputBytes == 0) {
    Collect(child, {{err[0], &result.errors}}, options.timeoutSeconds, result);
  } else {
    Collect(child, {{out[0], &result.output}, {err[0], &result.errors}}, options.timeoutSeconds, result,
            options.readOutputBytes);
  }
  RecordProgramErrors(result.output + result.errors);
  // Output sent to a file never passed through the result, so it is read back here. An appended
  // file is read whole, with what it held before the run.
  for (const std::string& file : {options.appendOutputTo, options.outputTo}) {
    if (file.empty()) continue;
    std::ifstream written(file, std::ios::binary);
    RecordProgramErrors(std::string(std::istreambuf_iterator<char>(written), {}));
  }
  return result;
}

ProgramResult RunInTerminal(const ProgramOptions& options, int rows, int columns, bool rawOutput) {
  std::vector<std::string> argvStrings = {options.program};
  argvStrings.insert(argvStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> envStrings = options.environment;
  std::vector<char*> argv = Pointers(argvStrings), envp = Pointers(envStrings);

  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  std::string slaveName = ::ptsname(master);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master, TIOCSWINSZ, &size);
  // Opened before the fork, so that the size and output mode are in place when the program starts.
  int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) throw std::runtime_error("cannot open " + slaveName);
  if (rawOutput) {
    termios settings{};
    ::tcgetattr(slave, &settings);
    // Without output processing a line feed reaches the master as it is, not as CR LF.
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(slave, TCSANOW, &settings);
  }
  int err[2] = {-1, -1};
  if (options.errorsApart && ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // The child needs a session of its own before it can take the slave as controlling terminal, so
  // setsid comes before TIOCSCTTY.
  if (child == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(options.errorsApart ? err[1] : slave, 2);
    Exec(options, argv.data(), envp.data());
  }
  ::close(slave);
  // With the parent's slave closed, reads from the master fail with EIO once the child's side has
  // closed it too, and Collect takes that as the end.
  ProgramResult result;
  if (options.errorsApart) {
    ::close(err[1]);
    Collect(child, {{master, &result.output}, {err[0], &result.errors}}, options.timeoutSeconds, result);
  } else {
    Collect(child, {{master, &result.output}}, options.timeoutSeconds, result);
  }
  RecordProgramErrors(result.output + result.errors);
  return result;
}
