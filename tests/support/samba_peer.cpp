/*
 * Runs a private smbd on the loopback address that shares one directory with guests, and sends it
 * commands through smbclient. The constructor writes a configuration into a scratch directory,
 * forks the server and polls it with "ls" until it answers. The failures it checks for do not
 * throw: they leave a text in problem, and answering is set only after a successful "ls". The
 * destructor stops the server before it removes the scratch directory, which holds the server's
 * state and logs.
 */
#include "support/samba_peer.h"

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Gives the first candidate that this process may execute, or an empty string when there is none.
std::string FindProgram(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

void PauseMilliseconds(long milliseconds) {
  // The nanosecond part must stay below one second, so the value is split: 250 becomes 0 seconds
  // and 250000000 nanoseconds.
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  ::nanosleep(&pause, nullptr);
}

}  // namespace

SambaPeer::SambaPeer(const std::string& shareDirectory) {
  const std::string smbd = FindProgram({"/usr/sbin/smbd", "/usr/bin/smbd", "/usr/local/sbin/smbd"});
  smbclient = FindProgram({"/usr/bin/smbclient", "/usr/local/bin/smbclient"});
  if (smbd.empty() || smbclient.empty()) {
    problem = "smbd or smbclient is not installed";
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "purvek-smbd-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs a writable string. The state member is set
  // only after it succeeds, and the destructor deletes that directory.
  if (!::mkdtemp(pattern.data())) {
    problem = "no scratch directory";
    return;
  }
  state = pattern;
  for (const char* sub : {"private", "lock", "state", "cache", "pid", "ncalrpc", "bind"}) fs::create_directories(state + "/" + sub);
  // Guests act as the user who runs the tests, so the files they create belong to that user. A uid
  // without a passwd entry falls back to "nobody".
  const passwd* user = ::getpwuid(::geteuid());
  const std::string guest = user ? user->pw_name : "nobody";
  // Different runs of the tests at once take different ports.
  port = 20000 + static_cast<int>(::getpid() % 20000);
  std::ofstream config(state + "/smb.conf");
  config << "[global]\n"
         << "  server role = standalone server\n"
         << "  map to guest = Bad User\n"
         << "  guest account = " << guest << "\n"
         << "  smb ports = " << port << "\n"
         << "  interfaces = 127.0.0.1\n"
         << "  bind interfaces only = yes\n";
  for (const char* sub : {"lock", "state", "cache", "pid"}) config << "  " << sub << " directory = " << state << "/" << sub << "\n";
  config << "  private dir = " << state << "/private\n"
         << "  ncalrpc dir = " << state << "/ncalrpc\n"
         << "  binddns dir = " << state << "/bind\n"
         << "  passdb backend = tdbsam:" << state << "/private/passdb.tdb\n"
         << "  log file = " << state << "/smbd.log\n"
         << "  load printers = no\n  printing = bsd\n  printcap name = /dev/null\n  disable spoolss = yes\n"
         // The attributes go to user.DOSATTRIB only, never into mode bits.
         << "  store dos attributes = yes\n"
         << "  map archive = no\n  map hidden = no\n  map system = no\n  map readonly = no\n"
         << "[share]\n"
         << "  path = " << shareDirectory << "\n"
         << "  read only = no\n  guest ok = yes\n  guest only = yes\n";
  // Closed before the fork, so the whole configuration is on disk when smbd reads it.
  config.close();

  const std::string timeout = FindProgram({"/usr/bin/timeout", "/bin/timeout"});
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string log = state + "/smbd.out";
    // Sends the server's output to a file in the scratch directory, and standard error after it,
    // so that neither mixes with the test's own output.
    FILE* out = ::freopen(log.c_str(), "w", stdout);
    (void)out;
    ::dup2(1, 2);
    const std::string configFile = "--configfile=" + state + "/smb.conf";
    // timeout ends smbd even when this test dies without its destructor.
    if (!timeout.empty()) {
      ::execl(timeout.c_str(), timeout.c_str(), "120", smbd.c_str(), "--foreground", "--no-process-group",
              configFile.c_str(), "--debug-stdout", "--debuglevel=1", static_cast<char*>(nullptr));
    }
    ::execl(smbd.c_str(), smbd.c_str(), "--foreground", "--no-process-group", configFile.c_str(), "--debug-stdout",
            "--debuglevel=1", static_cast<char*>(nullptr));
    // Reached only when exec failed; the parent's waitpid then sees a child that ended.
    _exit(127);
  }
  if (pid < 0) {
    problem = "fork failed";
    return;
  }
  server = pid;
  // Up to ten seconds for it to answer.
  timespec start{}, now{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  // Each round checks the time, then whether the server has died, then whether it answers. A call
  // to Client may itself take about five seconds, so the wait can run somewhat past ten.
  for (;;) {
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= 10) break;
    int status;
    if (::waitpid(server, &status, WNOHANG) == server) {
      // The process is already reaped, so the destructor must not signal a number that may since
      // belong to another process.
      server = -1;
      problem = "smbd ended at once (see its log in " + state + ")";
      return;
    }
    if (Client("ls")) {
      answering = true;
      return;
    }
    PauseMilliseconds(250);
  }
  problem = "smbd did not answer on port " + std::to_string(port);
}

SambaPeer::~SambaPeer() {
  if (server > 0) {
    ::kill(server, SIGTERM);
    int status;
    // Gives the server up to 40 times 50 ms, two seconds, to end after SIGTERM. If it ended, this
    // loop has reaped it and the next waitpid returns -1 instead of 0, so SIGKILL is skipped.
    for (int attempt = 0; attempt < 40 && ::waitpid(server, &status, WNOHANG) == 0; ++attempt) PauseMilliseconds(50);
    if (::waitpid(server, &status, WNOHANG) == 0) {
      ::kill(server, SIGKILL);
      ::waitpid(server, &status, 0);
    }
  }
  if (!state.empty()) {
    // The error_code form reports a failed removal without throwing, as a destructor must not let
    // an exception out.
    std::error_code ignored;
    fs::remove_all(state, ignored);
  }
}

bool SambaPeer::Client(const std::string& commands, std::string* output) const {
  ProgramOptions options;
  options.program = smbclient;
  options.arguments = {"//127.0.0.1/share", "--port=" + std::to_string(port), "--no-pass",
                       "--configfile=" + state + "/smb.conf", "--command=" + commands};
  options.environment = TestEnvironment();
  options.timeoutSeconds = 5;
  const ProgramResult result = RunRedirected(options);
  if (output) *output = result.output + result.errors;
  // The exit status alone does not decide: an NT_STATUS_ text in standard output counts as a
  // failure even when smbclient exits with 0.
  return result.status == 0 && !result.timedOut && result.output.find("NT_STATUS_") == std::string::npos;
}
