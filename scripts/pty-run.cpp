// The benchmark's pseudo-terminal: runs a program with a new terminal of
// ROWS x COLS as its standard input, output and error, reads everything the
// program sends to it and throws it away, and ends with the program's exit
// status as soon as the program has ended and its output is read. script(1)
// would do the same but waits about 20 ms after the program has ended,
// which would hide the program's own figures on small trees.
//
// Usage: pty-run ROWS COLS PROGRAM [ARGUMENT...]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: pty-run ROWS COLS PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("pty-run: posix_openpt");
    return 1;
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(std::atoi(argv[1]));
  size.ws_col = static_cast<unsigned short>(std::atoi(argv[2]));
  ::ioctl(master, TIOCSWINSZ, &size);
  const char* slaveName = ::ptsname(master);
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("pty-run: fork");
    return 1;
  }
  if (child == 0) {
    ::setsid();
    const int slave = ::open(slaveName, O_RDWR);
    if (slave < 0) _exit(127);
    ::ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
    if (slave > 2) ::close(slave);
    ::close(master);
    ::execvp(argv[3], argv + 3);
    _exit(127);
  }
  // Read until the last holder of the terminal's other end has closed it
  // (EIO on Linux).
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
