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

#include <cstdio>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/bbs_tree.h"
#include "support/file_faults.h"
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

// A program that takes no lock and writes the data file by path, in a
// tight loop (open, creating it when missing as a DOS program's `>>` does;
// write; close), in a forked child until told to stop. It gives back how
// many writes it made.
struct Writer {
  pid_t pid = -1;
  int stop = -1, count = -1;
  template <typename WriteOne>
  Writer(const std::string& path, int flags, WriteOne writeOne, useconds_t startDelay = 0) {
    int stopPipe[2], countPipe[2];
    if (::pipe(stopPipe) != 0 || ::pipe(countPipe) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(stopPipe[1]);
      ::close(countPipe[0]);
      ::fcntl(stopPipe[0], F_SETFL, O_NONBLOCK);
      ::usleep(startDelay);
      long written = 0;
      char byte;
      while (::read(stopPipe[0], &byte, 1) < 0) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
        if (fd < 0) continue;
        if (writeOne(fd, written)) ++written;
        ::close(fd);
        // About as fast as a DOS emulator's shell appends: thousands of
        // lines while one run replaces the file, not millions.
        ::usleep(20);
      }
      if (::write(countPipe[1], &written, sizeof written) != sizeof written) ::_exit(1);
      ::_exit(0);
    }
    ::close(stopPipe[0]);
    ::close(countPipe[1]);
    stop = stopPipe[1];
    count = countPipe[0];
  }
  long Stop() {
    long written = -1;
    if (::write(stop, "x", 1) != 1 || ::read(count, &written, sizeof written) != sizeof written) written = -1;
    ::waitpid(pid, nullptr, 0);
    ::close(stop);
    ::close(count);
    return written;
  }
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

std::string AppendedLine(long n) {
  // One in ten belongs to a deleted user: the next run purges it, so that
  // every run replaces the data file.
  return DataRecord("A" + std::to_string(n), n % 10 == 0 ? "GONE APPENDED" : "USER NUMBER 1") + "\r\n";
}

// Two ways a program appends without a lock: it finds the end itself (a
// seek to the end, then the write: a DOS program's way), or the host puts
// every write at the end (O_APPEND, a shell's `>>`). Either way each line
// must survive the runs once: none lost in the old data file after the
// run's last look there, none written over the lines the run carries over.
TEST(Company, LinesAppendedWithoutALockWhileRunsReplaceTheDataFileAreKeptOnce) {
  const struct {
    const char* name;
    int flags;
    bool seekToTheEnd;
  } ways[] = {
      {"open, seek to the end, write, close", 0, true},
      {"open for appending, write, close", O_APPEND, false},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    TempTree tree;
    if (!HostGivesLeasesIn(tree.root)) GTEST_SKIP() << "the host gives no leases here: the runs' last look is best effort";
    WriteTreeWithDrops(tree, 300, UnderSlowTools() ? 300 : 3000, "");
    const std::string header = "QuinDara data file\r\n[VERIFIED]\r\n";
    const std::string path = tree.Path("QDR/QUINDARA.DAT");
    const bool seek = way.seekToTheEnd;
    Writer writer(path, way.flags, [seek](int fd, long n) {
      const std::string line = AppendedLine(n);
      if (seek && ::lseek(fd, 0, SEEK_END) < 0) return false;
      // A program in an emulator takes its time between opening the file
      // and writing it: the run's replacement falls in between now and then.
      ::usleep(100);
      return ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    });
    ASSERT_GT(writer.pid, 0);
    const int rounds = UnderSlowTools() ? 3 : 100;
    const auto deadline = Clock::now() + std::chrono::seconds(UnderSlowTools() ? 60 : 20);
    int replaced = 0;
    for (int round = 0; round < rounds && Clock::now() < deadline; ++round) {
      BackgroundRun run = Start(tree, tree.root + ".errors");
      Finish(run);
      if (run.status == 0) {
        ++replaced;
      } else {
        // The copy read a line while it was being appended: nothing moved.
        EXPECT_EQ(run.status, 70) << run.errors;
        EXPECT_NE(run.errors.find("changed while it was copied (a line was still being written"), std::string::npos)
            << run.errors;
      }
    }
    const long written = writer.Stop();
    ASSERT_GT(written, 0);
    BackgroundRun last = Start(tree, tree.root + ".errors");
    Finish(last);
    EXPECT_EQ(last.status, 0) << last.errors;
    EXPECT_GT(replaced, 0);
    const std::string data = ReadHostFile(path);
    EXPECT_EQ(data.rfind(header, 0), 0u) << "the header is gone";
    std::vector<int> seen(static_cast<std::size_t>(written), 0);
    for (const std::string& line : SplitLines(data)) {
      if (line.rfind("A", 0) != 0) continue;
      const long n = std::stol(line.substr(1));
      ASSERT_LT(n, written);
      EXPECT_EQ(line + "\r\n", AppendedLine(n)) << "a line written over another";
      ++seen[static_cast<std::size_t>(n)];
    }
    // Records of a deleted user are purged; every other one stays, once.
    long lost = 0, extra = 0, first = -1;
    for (long n = 0; n < written; ++n) {
      const int expected = n % 10 == 0 ? 0 : 1;
      const int count = seen[static_cast<std::size_t>(n)];
      if (count == expected) continue;
      if (first < 0) first = n;
      (count < expected ? lost : extra) += 1;
    }
    EXPECT_EQ(lost, 0) << "of " << written << " lines, the first wrong one " << first;
    EXPECT_EQ(extra, 0) << "of " << written << " lines, the first wrong one " << first;
    RecordProperty(std::string(seek ? "seeking" : "appending") + " lines", static_cast<int>(written));
    RecordProperty(std::string(seek ? "seeking" : "appending") + " replaced", replaced);
  }
}

// A program that updates one record in place (the same bytes at the same
// place, a counter in its last field) while runs replace the data file:
// after each run its last change is in the data file, or the run said that
// it missed it.
TEST(Company, ARecordUpdatedInPlaceIsKeptOrTheRunSaysItMissedIt) {
  TempTree tree;
  WriteTreeWithDrops(tree, 300, UnderSlowTools() ? 300 : 3000, "");
  // The updated record stands first, so that it keeps its place in every
  // generation of the data file.
  const std::string header = "QuinDara data file\r\n[VERIFIED]\r\n";
  auto record = [](long n) {
    char counter[24];
    std::snprintf(counter, sizeof counter, "%09ld", n);
    return DataRecord("UPDATED", "USER NUMBER 1", counter);
  };
  const std::string path = tree.Path("QDR/QUINDARA.DAT");
  const std::string original = ReadHostFile(path);
  tree.Write("QDR/QUINDARA.DAT", header + record(0) + "\r\n" + original.substr(header.size()));
  const int rounds = UnderSlowTools() ? 2 : 15;
  int missed = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Between rounds the data file gets dropped records again, so that every
    // run replaces it.
    {
      Writer adder(path, O_APPEND, [](int fd, long) {
        const std::string line = DataRecord("G", "GONE AGAIN") + "\r\n";
        return ::write(fd, line.data(), line.size()) > 0;
      });
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      adder.Stop();
    }
    const long base = 1 + round * 1000000L;
    // A burst of updates that starts a little later each round: some land
    // while the run copies and replaces, some before or after it.
    const useconds_t delay = static_cast<useconds_t>(round) * 1000;
    Writer updater(
        path, 0,
        [&](int fd, long n) {
          if (n >= 200) {
            ::usleep(100);
            return false;
          }
          const std::string line = record(base + n);
          return ::pwrite(fd, line.data(), line.size(), static_cast<off_t>(header.size())) ==
                 static_cast<ssize_t>(line.size());
        },
        delay);
    BackgroundRun run = Start(tree, tree.root + ".errors");
    Finish(run);
    const long written = updater.Stop();
    // A burst that had not begun leaves the last round's value.
    const std::string last = written > 0 ? record(base + written - 1) : std::string();
    const std::string data = ReadHostFile(path);
    const std::string held = data.substr(header.size(), last.size());
    if (written == 0) {
      EXPECT_EQ(run.status, 0) << run.errors;
    } else if (run.status == 0) {
      EXPECT_EQ(held, last) << "a change lost without a word";
    } else {
      // Said so: before the replacement nothing moved, after it the change
      // waits in the backup.
      EXPECT_EQ(run.status, 70) << run.errors;
      EXPECT_EQ(run.errors.rfind("purvek: Program Error 7000:1008: ", 0), 0u) << run.errors;
      ++missed;
      // The sysop carries the change over.
      std::string mended = data;
      mended.replace(header.size(), last.size(), last);
      tree.Write("QDR/QUINDARA.DAT", mended);
    }
  }
  // How often each end is met depends on the machine's timing, so it is
  // recorded, not required; the faults table meets the end that says so on
  // purpose (an update in place across the replacement).
  RecordProperty("missed", missed);
  RecordProperty("kept", rounds - missed);
}

// Runs killed (SIGKILL) at random moments, a few hundred times over a busy
// tree: after every kill the data file is the old or the new one, complete,
// and the backup the old data file when there is one.
TEST(Company, RandomKillsNeverLeaveTheTreeWithoutACompleteDataFile) {
  TempTree tree;
  WriteTreeWithDrops(tree, 300, Records(), "");
  const std::string oldData = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
  const auto startedAt = Clock::now();
  BackgroundRun whole = Start(tree, tree.root + ".errors");
  Finish(whole);
  ASSERT_EQ(whole.status, 0) << whole.errors;
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - startedAt);
  const std::string newData = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
  tree.Write("QDR/QUINDARA.DAT", oldData);

  const int kills = UnderSlowTools() ? 10 : 300;
  const auto deadline = Clock::now() + std::chrono::seconds(UnderSlowTools() ? 120 : 50);
  std::mt19937 random(1017);
  int killed = 0, replaced = 0;
  for (int n = 0; n < kills && Clock::now() < deadline; ++n) {
    SCOPED_TRACE("kill " + std::to_string(n));
    BackgroundRun run = Start(tree, tree.root + ".errors");
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (runTime.count() + 1)));
    if (::kill(run.pid, SIGKILL) == 0) ++killed;
    Finish(run);
    const std::string data = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
    ASSERT_TRUE(data == oldData || data == newData) << "the data file is " << data.size() << " bytes, neither "
                                                   << oldData.size() << " nor " << newData.size();
    if (tree.Exists("QDR/QUINDARA.BAK")) {
      EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.BAK")), oldData);
    }
    // Once replaced, the next kill gets a run with work again.
    if (data == newData) {
      ++replaced;
      tree.Write("QDR/QUINDARA.DAT", oldData);
    }
  }
  RecordProperty("kills", killed);
  RecordProperty("replaced", replaced);
  EXPECT_GT(killed, 0);
  // The next run ends as a run on that tree does.
  BackgroundRun next = Start(tree, tree.root + ".errors");
  Finish(next);
  EXPECT_EQ(next.status, 0) << next.errors;
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), newData);
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP"));
}

// The same with a real DOS emulator: DOSBox's shell appends with `>>` (it
// takes no host lock) while runs replace the data file. Skipped where
// DOSBox is not installed. DOSBox finds the end of the file from a look at
// its size, then reads the whole file, then writes: without the run holding
// it out of the new data file while lines are carried over, it writes over
// them, and a line it writes to the old data file after the run's last look
// there would not be carried. The data file never goes missing (DOSBox
// would create a new one without the header), and no line is lost, doubled
// or cut.
TEST(Company, DosBoxAppendingWhileRunsReplaceTheDataFile) {
  if (::access("/usr/bin/dosbox", X_OK) != 0) GTEST_SKIP() << "DOSBox is not installed";
  TempTree tree;
  if (!HostGivesLeasesIn(tree.root)) GTEST_SKIP() << "the host gives no leases here: the runs' last look is best effort";
  WriteTreeWithDrops(tree, 300, UnderSlowTools() ? 300 : 3000, "");
  const std::string header = "QuinDara data file\r\n[VERIFIED]\r\n";
  const int lines = UnderSlowTools() ? 200 : 1500;
  auto line = [](int n) {
    std::string text = DataRecord("D" + std::to_string(n), n % 10 == 0 ? "GONE FROM DOS" : "USER NUMBER 2");
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  std::string batch = "@echo off\r\n";
  for (int n = 0; n < lines; ++n) batch += "echo " + line(n) + " >> C:\\QDR\\QUINDARA.DAT\r\n";
  batch += "exit\r\n";
  tree.Write("APPEND.BAT", batch);
  tree.Write("dosbox.conf", "[cpu]\ncycles=max\n[sdl]\nusescancodes=false\n");
  const pid_t dosbox = ::fork();
  if (dosbox == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string mount = "mount c " + tree.root;
    const std::string conf = tree.Path("dosbox.conf");
    ::execl("/usr/bin/dosbox", "dosbox", "-conf", conf.c_str(), "-noconsole", "-c", mount.c_str(), "-c", "c:", "-c",
            "APPEND.BAT", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(dosbox, 0);
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  int replaced = 0, stopped = 0, raw = 0;
  bool done = false;
  while (!done && Clock::now() < deadline) {
    BackgroundRun run = Start(tree, tree.root + ".errors");
    Finish(run);
    if (run.status == 0) {
      ++replaced;
    } else {
      ++stopped;
      // A line read while DOSBox wrote it: nothing moved.
      EXPECT_EQ(run.status, 70) << run.errors;
      EXPECT_NE(run.errors.find("it was left as it was"), std::string::npos) << run.errors;
    }
    done = ::waitpid(dosbox, &raw, WNOHANG) == dosbox;
  }
  if (!done) {
    ::kill(dosbox, SIGKILL);
    ::waitpid(dosbox, &raw, 0);
  }
  ASSERT_TRUE(done) << "DOSBox did not finish in time";
  BackgroundRun last = Start(tree, tree.root + ".errors");
  Finish(last);
  EXPECT_EQ(last.status, 0) << last.errors;
  const std::string data = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
  EXPECT_EQ(data.rfind(header, 0), 0u) << "the header is gone";
  std::vector<int> seen(static_cast<std::size_t>(lines), 0);
  for (const std::string& text : SplitLines(data)) {
    if (text.rfind("D", 0) != 0) continue;
    const int n = std::stoi(text.substr(1));
    ASSERT_LT(n, lines);
    EXPECT_EQ(text.substr(0, text.find_last_not_of(' ') + 1), line(n)) << "a line written over another";
    ++seen[static_cast<std::size_t>(n)];
  }
  int lost = 0, extra = 0;
  for (int n = 0; n < lines; ++n) {
    // Records of a deleted user are purged; every other one stays, once.
    const int expected = n % 10 == 0 ? 0 : 1;
    const int count = seen[static_cast<std::size_t>(n)];
    if (count < expected) ++lost;
    if (count > expected) ++extra;
  }
  EXPECT_EQ(lost, 0) << lost << " of " << lines << " lines lost";
  EXPECT_EQ(extra, 0) << extra << " of " << lines << " lines doubled or kept though purged";
  // Under the slow tools a run takes longer than DOSBox's whole batch.
  EXPECT_GT(replaced, UnderSlowTools() ? 0 : 1);
  RecordProperty("replaced", replaced);
  RecordProperty("stopped", stopped);
}

// A dry run takes the same lock: it reports what a run would do only when
// no other run is changing the files under it.
TEST(Company, ADryRunStopsBesideAnotherRunToo) {
  TempTree tree;
  WriteTreeWithDrops(tree, 30, 100, "");
  const std::string data = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
  tree.Write("QDR/QUINDARA.TMP", "another run's copy\r\n");
  LockHolder other(tree.Path("QDR"), LockKind::FlockExclusive);
  ASSERT_TRUE(other.holding);
  for (const char* option : {"--dry-run", ""}) {
    SCOPED_TRACE(option);
    ProgramOptions options;
    options.program = PURVEK_BINARY;
    options.arguments = {"C:\\QDR"};
    if (*option) options.arguments.insert(options.arguments.begin(), option);
    options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
    const ProgramResult run = RunRedirected(options);
    EXPECT_EQ(run.status, 70) << run.errors;
    // The holder here is the test's own process, no run: it is named as such.
    EXPECT_NE(run.errors.find("is locked by process " + std::to_string(other.Pid())), std::string::npos) << run.errors;
    // Nothing deleted: the other run's copy stays.
    EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.TMP")), "another run's copy\r\n");
    EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), data);
    EXPECT_FALSE(tree.Exists("QDR/QUINDARA.BAK"));
  }
}

}  // namespace
