/*
 * Forks children that switch to another user's ids, run the caller's functions there and send the
 * results back as text over pipes. RunAsUser does this once. The constructor below starts a child
 * that repeats a step and looks for a one-byte command between steps: 'p' makes it report its step
 * count and block until 'g', while another byte or the end of the pipe makes it finish and exit.
 * In both forms the parent accepts the text only when the child exited with 0.
 */
#include "support/other_user.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The end comes only when every copy of the write end is closed, so callers in the parent close
// their own copy first.
std::string ReadToEnd(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// One byte from fd, or 0 at its end.
char ReadByte(int fd) {
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    return n == 1 ? c : 0;
  }
}

int Wait(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

void BecomeUser(const HostUser& user) {
  // The groups go first, because changing them needs the privilege that the change of uid gives
  // up. Setting the real, effective and saved ids alike leaves no old id to return to.
  if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
      ::setresuid(user.uid, user.uid, user.uid) != 0 || ::geteuid() != user.uid) {
    ::_exit(96);
  }
}

std::string RunAsUser(const HostUser& user, const std::function<std::string()>& body) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
  // Pending stdio output would be copied into the child, where a flush in body could write it a
  // second time.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(ends[0]);
    ::alarm(30);
    BecomeUser(user);
    const bool written = WriteAll(ends[1], body());
    ::_exit(written ? 0 : 95);
  }
  ::close(ends[1]);
  // Reading comes before waiting: a child with more text than the pipe holds blocks in its write
  // until someone reads, so waiting first would hang.
  std::string text = ReadToEnd(ends[0]);
  ::close(ends[0]);
  const int status = Wait(child);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "<failed>";
}

AttackerProcess::AttackerProcess(const HostUser& user, std::function<void()> prepare, std::function<void()> step,
                                 std::function<std::string()> finish) {
  int toChild[2], fromChild[2];
  if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    ::alarm(300);  // a test that forgets it does not leave it running
    BecomeUser(user);
    if (prepare) prepare();
    // Sent after the change of user and prepare, so a child that ended earlier leaves the parent
    // reading 0 and ready stays false.
    WriteAll(fromChild[1], "r");
    long count = 0;
    for (;;) {
      pollfd command{toChild[0], POLLIN, 0};
      // The zero timeout keeps the steps running without delay. A closed command pipe also counts
      // as an event; ReadByte then gives 0 and the child finishes.
      if (::poll(&command, 1, 0) > 0) {
        const char c = ReadByte(toChild[0]);
        if (c == 'p') {
          WriteAll(fromChild[1], std::to_string(count) + "\n");
          // The paused child blocks in this read. A stop sent during the pause arrives here as 's'
          // and falls through to finish.
          if (ReadByte(toChild[0]) == 'g') continue;
        }
        const std::string text = finish ? finish() : std::string();
        WriteAll(fromChild[1], std::to_string(count) + "\n" + text);
        ::_exit(0);
      }
      if (step) step();
      ++count;
    }
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  commands = toChild[1];
  answers = fromChild[0];
  ready = ReadByte(answers) == 'r';
}

AttackerProcess::~AttackerProcess() {
  if (child > 0) Stop();
}

void AttackerProcess::Pause() {
  if (child <= 0 || !WriteAll(commands, "p")) return;
  std::string count;
  // Waits for the count line, which the child writes between two steps, so no step is under way
  // when this returns.
  for (char c = ReadByte(answers); c != 0 && c != '\n'; c = ReadByte(answers)) count += c;
  if (!count.empty()) steps = std::stol(count);
}

void AttackerProcess::Resume() {
  if (child > 0) WriteAll(commands, "g");
}

std::string AttackerProcess::Stop() {
  if (child <= 0) return "<failed>";
  WriteAll(commands, "s");
  ::close(commands);
  std::string text = ReadToEnd(answers);
  ::close(answers);
  const int status = Wait(child);
  // Marks the child as reaped, so later calls and the destructor do nothing.
  child = -1;
  // The answer is the count, a line feed and finish's text: "12\nabc" sets steps to 12 and returns
  // "abc".
  const std::size_t line = text.find('\n');
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || line == std::string::npos) return "<failed>";
  steps = std::stol(text.substr(0, line));
  return text.substr(line + 1);
}
