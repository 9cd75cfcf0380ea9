// A stop request (systemctl stop, a shutdown, a dropped ssh) sent to a real
// run. Before the replacement the run stops at its next step, also when it is
// blocked writing its screen to a pipe that nobody reads: its copy deleted,
// the log told that the purge was abandoned, one line on standard error,
// status 128 + the signal; Ctrl+C changes nothing. From the backup's second
// name on, the stop waits for the replacement to finish (the run is held
// there with strace), and the run ends as it would have.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// Enough records that the screen output fills a pipe many times over.
constexpr std::size_t kRecords = 20000;

double Now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Asks until ready() holds, for at most `seconds`.
bool WaitFor(const std::function<bool()>& ready, double seconds = 20) {
  for (const double deadline = Now() + seconds; Now() < deadline; ::usleep(10000)) {
    if (ready()) return true;
  }
  return ready();
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / name;
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  return {};
}

// A big night's tree: every tenth record belongs to a user who is gone.
void WriteBigTree(const TempTree& tree) {
  BbsFixture fixture;
  fixture.users = {"SYSOP", "ANNA"};
  std::vector<std::string> names;
  for (std::size_t n = 0; n < kRecords; ++n) names.push_back(n % 10 == 3 ? "GONE " + std::to_string(n) : "ANNA");
  fixture.dataLines = DataRecords(names);
  WriteBbsTree(tree, fixture);
}

std::string LastLogLine(const TempTree& tree) {
  std::string log = ReadHostFile(tree.Path("BBS.LOG"));
  if (log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0) log.resize(log.size() - 2);
  return log.substr(log.rfind("\r\n") == std::string::npos ? 0 : log.rfind("\r\n") + 2);
}

// The data file as a whole purge leaves it.
std::string WithoutGoneUsers(const std::string& data) {
  std::string kept;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t end = data.find("\r\n", at) + 2;
    if (data.compare(at + 12, 5, "GONE ") != 0) kept.append(data, at, end - at);
    at = end;
  }
  return kept;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// A program started with standard output on a pipe that the test reads only
// when it chooses, standard error on a file.
struct StartedRun {
  pid_t pid = -1;
  int screen = -1;  // our end of standard output's pipe
  std::string errorFile;

  StartedRun(const std::vector<std::string>& command, const TempTree& tree, const std::string& moreEnvironment = "")
      : errorFile(tree.Path("errors.txt")) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
    if (!moreEnvironment.empty()) environment.push_back(moreEnvironment);
    std::vector<char*> argv, envp;
    std::vector<std::string> args = command;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int errors = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid = ::fork();
    if (pid == 0) {
      // A run started under nohup keeps ignoring SIGHUP: this one is not.
      ::signal(SIGHUP, SIG_DFL);
      ::signal(SIGTERM, SIG_DFL);
      ::dup2(nothing, 0);
      ::dup2(pipeEnds[1], 1);
      ::dup2(errors, 2);
      ::execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    ::close(errors);
    ::close(nothing);
    ::close(pipeEnds[1]);
    screen = pipeEnds[0];
  }
  ~StartedRun() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (screen >= 0) ::close(screen);
  }
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;

  // The exit status (128 + the signal when one ended it), or -1 when the
  // process did not end in time (it is killed then).
  int Wait(double seconds = 60) {
    int raw = 0;
    const bool ended = WaitFor([&] { return ::waitpid(pid, &raw, WNOHANG) == pid; }, seconds);
    if (!ended) return -1;
    pid = -1;
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  }
  std::string Errors() const { return ReadHostFile(errorFile); }
};

// The process is blocked in a write to a full pipe.
bool BlockedOnThePipe(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  if (ReadHostFile(proc + "/wchan").find("pipe_write") != std::string::npos) return true;
  std::istringstream call(ReadHostFile(proc + "/syscall"));
  long number = -1;
  std::string fd;
  call >> number >> fd;
  return number == SYS_write && fd == "0x1";
}

struct CopyStopCase {
  const char* name;
  int signal;
  bool dryRun;
  // The test reads the screen once the signal is sent; otherwise nobody ever
  // reads it and the run must get out by itself.
  bool readScreenAfterwards;
};
void PrintTo(const CopyStopCase& c, std::ostream* os) { *os << c.name; }

class StopDuringTheCopy : public ::testing::TestWithParam<CopyStopCase> {};

TEST_P(StopDuringTheCopy, DeletesTheCopyAndLeavesTheDataFileAsItWas) {
  const CopyStopCase& c = GetParam();
  TempTree tree;
  WriteBigTree(tree);
  const std::string dataBefore = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
  const std::string report = tree.Path("night.json");
  std::vector<std::string> command = {PURVEK_BINARY, "--max-purge=100%", "--report=" + report, "C:\\QDR"};
  if (c.dryRun) command.insert(command.begin() + 1, "--dry-run");
  StartedRun run(command, tree);
  ASSERT_TRUE(WaitFor([&] { return BlockedOnThePipe(run.pid); })) << "the run never filled its screen's pipe";
  // Blocked while it copies: the copy exists, the data file is whole.
  EXPECT_EQ(tree.Exists("QDR/QUINDARA.TMP"), !c.dryRun);
  // Ctrl+C is no stop request: the run goes on as it was.
  ASSERT_EQ(::kill(run.pid, SIGINT), 0);
  int raw = 0;
  EXPECT_EQ(::waitpid(run.pid, &raw, WNOHANG), 0) << "SIGINT ended the run";
  EXPECT_TRUE(BlockedOnThePipe(run.pid));
  ASSERT_EQ(::kill(run.pid, c.signal), 0);
  std::string screen;
  if (c.readScreenAfterwards) {
    // The request reaches the run while it is still blocked (a run under
    // valgrind takes it a moment later): then the screen is read.
    WaitFor([&] { return !BlockedOnThePipe(run.pid); }, 10);
    screen = ReadAll(run.screen);
  }
  const int status = run.Wait();

  const std::string name = c.signal == SIGTERM ? "SIGTERM" : "SIGHUP";
  EXPECT_EQ(status, 128 + c.signal);
  EXPECT_EQ(run.Errors(), "purvek: stopped by " + name + " in section 1007; QUINDARA.DAT left as it was\n");
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP")) << "the stopped run's copy stays";
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.BAK"));
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), dataBefore);
  if (c.dryRun) {
    EXPECT_FALSE(tree.Exists("BBS.LOG"));
  } else {
    EXPECT_TRUE(EndsWith(LastLogLine(tree), "Purge abandoned: stopped by " + name + "; QUINDARA.DAT left as it was"))
        << LastLogLine(tree);
    EXPECT_NE(ReadHostFile(tree.Path("BBS.LOG")).find("(Purged)"), std::string::npos);
  }
  // The night's report says the run was stopped, in the stop's own line.
  ProgramOptions read;
  read.program = "/usr/bin/python3";
  read.arguments = {"-c",
                    "import json,sys\n"
                    "o = [json.loads(l) for l in open(sys.argv[1])]\n"
                    "assert len(o) == 1\n"
                    "print(o[0]['end'], o[0]['status'], o[0]['error'], o[0]['purged'], len(o[0]['records_purged']))",
                    report};
  read.environment = TestEnvironment();
  const ProgramResult night = RunRedirected(read);
  EXPECT_EQ(night.status, 0) << night.errors;
  EXPECT_EQ(night.output, "stopped " + std::to_string(128 + c.signal) + " {'code': None, 'line': 'stopped by " + name +
                              " in section 1007; QUINDARA.DAT left as it was'} 0 0\n");
  if (c.readScreenAfterwards) {
    // A stop is no failure: the screen ends in the end's line end alone.
    EXPECT_EQ(screen.find("Program Error"), std::string::npos);
    EXPECT_TRUE(EndsWith(screen, "\r\n"));
    EXPECT_EQ(screen.find("Purged "), std::string::npos) << "a stopped run has no closing line";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopDuringTheCopy,
    ::testing::Values(CopyStopCase{"SigtermWhileNobodyReadsTheScreen", SIGTERM, false, false},
                      CopyStopCase{"SighupThenTheScreenIsRead", SIGHUP, false, true},
                      CopyStopCase{"SigtermInADryRun", SIGTERM, true, true}),
    [](const ::testing::TestParamInfo<CopyStopCase>& param) { return std::string(param.param.name); });

// A stop sent while the replacement is held at one of its system calls
// waits for it: the run ends as a replacing run does.
TEST(StopDuringTheReplacement, WaitsForTheReplacementToFinish) {
  const std::string strace = FindOnPath("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  ProgramOptions probe;
  probe.program = strace;
  probe.arguments = {"-o", "/dev/null", "-e", "inject=close:delay_enter=1", "--",
                     FindOnPath("true").empty() ? "/bin/true" : FindOnPath("true")};
  probe.environment = TestEnvironment();
  if (RunRedirected(probe).status != 0) GTEST_SKIP() << "strace may not trace processes or delay calls here";

  struct Case {
    const char* name;
    const char* calls;  // held for a moment on entry, the first time
    // The run has reached the window, where no step asks for a stop.
    std::function<bool(const TempTree&)> reached;
  };
  const Case cases[] = {
      {"held at the backup's second name", "link,linkat",
       [](const TempTree& t) {
         return t.Exists("BBS.LOG") && ReadHostFile(t.Path("BBS.LOG")).find("BackingUp") != std::string::npos;
       }},
      {"held at the rename over the data file", "rename,renameat",
       [](const TempTree& t) { return t.Exists("QDR/QUINDARA.BAK"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    WriteBigTree(tree);
    const std::string dataBefore = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
    StartedRun traced({strace, "-o", tree.Path("strace.out"), "-e", "trace=" + std::string(c.calls), "-e",
                       "inject=" + std::string(c.calls) + ":delay_enter=1500000:when=1", "--", PURVEK_BINARY,
                       "--max-purge=100%", "C:\\QDR"},
                      // A leak check cannot run under strace; the other
                      // tests make it.
                      tree, "ASAN_OPTIONS=detect_leaks=0");
    // The screen is read all along: only the held call makes the run wait.
    std::string screen;
    ASSERT_TRUE(WaitFor([&] {
      pollfd ready{traced.screen, POLLIN, 0};
      if (::poll(&ready, 1, 0) > 0) {
        char buffer[65536];
        const ssize_t n = ::read(traced.screen, buffer, sizeof buffer);
        if (n > 0) screen.append(buffer, static_cast<std::size_t>(n));
      }
      return c.reached(tree);
    }));
    // The run is strace's child.
    const std::string children = ReadHostFile("/proc/" + std::to_string(traced.pid) + "/task/" +
                                              std::to_string(traced.pid) + "/children");
    const pid_t purvek = static_cast<pid_t>(std::atoi(children.c_str()));
    ASSERT_GT(purvek, 0);
    ASSERT_EQ(::kill(purvek, SIGTERM), 0);
    screen += ReadAll(traced.screen);
    EXPECT_EQ(traced.Wait(), 0) << traced.Errors();
    EXPECT_NE(ReadHostFile(tree.Path("strace.out")).find("SIGTERM"), std::string::npos)
        << "the stop came after the run had ended";

    EXPECT_EQ(traced.Errors(), "");
    EXPECT_TRUE(EndsWith(screen, "; the old data file is kept as QUINDARA.BAK.\r\n"));
    EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP"));
    EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.BAK")), dataBefore);
    EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), WithoutGoneUsers(dataBefore)) << "the new data file is whole";
    EXPECT_TRUE(EndsWith(LastLogLine(tree), "BackingUp   QUINDARA.DAT  as  QUINDARA.BAK"));
  }
}

}  // namespace
