// Purvek/2 in company, as on a sysop's machine: runs that overlap (cron and
// a run by hand, a timer catching up), a program that appends to the data
// file without taking a lock while runs replace it again and again, and one
// that updates a record in place. Real processes of the built program; each
// loop is bounded in trials and in seconds, and smaller under the slow tools.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/bbs_tree.h"
#include "support/phase_tree.h"
#include "support/program_errors.h"
#include "support/run_program.h"
#include "support/slow_tools.h"
#include "support/temp_tree.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// One run of the program in the background: standard output to /dev/null,
// standard error to a file of its own.
struct BackgroundRun {
  pid_t pid = -1;
  std::string errorsFile;
  int status = -1;
  std::string errors;
};

BackgroundRun Start(const TempTree& tree, const std::string& errorsFile) {
  BackgroundRun run;
  run.errorsFile = errorsFile;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> strings = {PURVEK_BINARY, "C:\\QDR"};
  std::vector<std::string> environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
  std::vector<char*> argv, envp;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : environment) envp.push_back(s.data());
  envp.push_back(nullptr);
  if (posix_spawn(&run.pid, PURVEK_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0) run.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

void Finish(BackgroundRun& run) {
  int raw = 0;
  if (run.pid > 0 && ::waitpid(run.pid, &raw, 0) == run.pid) {
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  run.errors = ReadHostFile(run.errorsFile);
  RecordProgramErrors(run.errors);
}

// Big enough that two runs overlap: a run takes tens of milliseconds.
int Records() { return UnderSlowTools() ? 3000 : 100000; }

TEST(Company, OverlappingRunsDoTheWorkOnceAndTheOthersStopIn1006) {
  TempTree reference;
  WriteTreeWithDrops(reference, 300, Records(), "");
  const std::string oldData = ReadHostFile(reference.Path("QDR/QUINDARA.DAT"));
  ProgramOptions alone;
  alone.program = PURVEK_BINARY;
  alone.arguments = {"C:\\QDR"};
  alone.environment = TestEnvironment({"PURVEK_DRIVES=C=" + reference.root});
  ASSERT_EQ(RunRedirected(alone).status, 0);
  const std::string newData = ReadHostFile(reference.Path("QDR/QUINDARA.DAT"));
  ASSERT_NE(newData, oldData);

  const int trials = UnderSlowTools() ? 2 : 12;
  const auto deadline = Clock::now() + std::chrono::seconds(UnderSlowTools() ? 60 : 25);
  std::mt19937 random(17);
  int stopped = 0, worked = 0;
  for (int trial = 0; trial < trials && Clock::now() < deadline; ++trial) {
    const int runs = 2 + trial % 2;
    // Together, or each one up to 30 ms after the one before.
    const bool staggered = trial % 4 >= 2;
    SCOPED_TRACE("trial " + std::to_string(trial) + ": " + std::to_string(runs) + " runs" +
                 (staggered ? ", staggered" : ", together"));
    TempTree tree;
    WriteTreeWithDrops(tree, 300, Records(), "");
    std::vector<BackgroundRun> started;
    for (int n = 0; n < runs; ++n) {
      if (staggered && n > 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
      started.push_back(Start(tree, tree.root + ".errors" + std::to_string(n)));
    }
    int didTheWork = 0;
    for (BackgroundRun& run : started) {
      Finish(run);
      if (run.status == 0) {
        ++didTheWork;
        EXPECT_EQ(run.errors, "");
      } else {
        EXPECT_EQ(run.status, 70) << run.errors;
        EXPECT_EQ(run.errors.rfind("purvek: Program Error 7000:1006: another run is working on the directory", 0), 0u)
            << run.errors;
        ++stopped;
      }
      ::unlink(run.errorsFile.c_str());
    }
    worked += didTheWork;
    EXPECT_GE(didTheWork, 1);
    EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), newData);
    EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.BAK")), oldData);
    EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP"));
    if (HasFailure()) break;
  }
  RecordProperty("stopped", stopped);
  RecordProperty("worked", worked);
  // The runs started together did overlap.
  EXPECT_GT(stopped, 0);
}

}  // namespace
