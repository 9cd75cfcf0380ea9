// The program as a process under the limits a job may run with: a file-size
// limit (`ulimit -f`) while the copy is written and while the lines another
// program appended are carried over, and so few descriptors (`ulimit -n`)
// that the directory cannot be opened to be flushed. The run never dies by
// the limit's signal; it ends with its Program Error, leaves no copy before
// the replacement, never leaves the data file ending in a piece of a line,
// and after the replacement says that the data file was replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/bbs_tree.h"
#include "support/phase_tree.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace {

constexpr char kData[] = "QDR/QUINDARA.DAT";
constexpr char kBackup[] = "QDR/QUINDARA.BAK";
constexpr char kCopy[] = "QDR/QUINDARA.TMP";
constexpr char kReplaced[] = "QUINDARA.DAT is already the new data file, QUINDARA.BAK the old one";

std::string Tool(const char* name) {
  for (const char* directory : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
    const std::string path = std::string(directory) + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

// The program run as `prlimit --LIMIT -- [strace holding every rename a
// moment] purvek C:\QDR`.
ProgramOptions Limited(const TempTree& tree, const std::string& limit, bool holdRenames) {
  ProgramOptions options;
  options.program = Tool("prlimit");
  options.arguments = {limit, "--"};
  if (holdRenames) {
    options.arguments.insert(options.arguments.end(),
                             {Tool("strace"), "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
                              "inject=rename,renameat,renameat2:delay_exit=300000", "--"});
  }
  options.arguments.insert(options.arguments.end(), {PURVEK_BINARY, "C:\\QDR"});
  // A sanitizer's leak check cannot work under a tracer, and would end the
  // run with a status of its own.
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root, "ASAN_OPTIONS=detect_leaks=0"});
  return options;
}

ProgramResult Unlimited(const TempTree& tree) {
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.arguments = {"C:\\QDR"};
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
  return RunRedirected(options);
}

// What a replacing run makes of a fresh tree, from a run without limits on
// a tree of its own.
std::string NewDataOf(int users, int records) {
  TempTree probe;
  WriteTreeWithDrops(probe, users, records, "");
  const ProgramResult run = Unlimited(probe);
  EXPECT_EQ(run.status, 0) << run.errors;
  return ReadHostFile(probe.Path(kData));
}

std::string SkipReason() {
  if (Tool("prlimit").empty()) return "prlimit is not installed";
  const std::string strace = Tool("strace");
  if (strace.empty()) return "strace is not installed";
  ProgramOptions probe;
  probe.program = strace;
  probe.arguments = {"-o", "/dev/null", "--", "/bin/true"};
  probe.environment = TestEnvironment();
  if (RunRedirected(probe).status != 0) return "strace may not trace processes here";
  return std::string();
}

class HostLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = SkipReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
  }
};

// A program that takes no lock has the data file open from before the run
// and appends `line` to it once the copy has taken its place (the rename is
// held a moment so that this comes before the run's last look); it then
// closes it. It gives up when the run has ended (Wait), or after ten
// seconds.
struct LateAppender {
  LateAppender(const TempTree& tree, std::string line) {
    const std::string path = tree.Path(kData);
    // Not the run's: the run is a child of this process.
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    struct stat before {};
    if (fd < 0 || ::fstat(fd, &before) != 0) return;
    writer = std::thread([this, path, line, inode = before.st_ino] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!runEnded && std::chrono::steady_clock::now() < until) {
        struct stat now {};
        if (::stat(path.c_str(), &now) == 0 && now.st_ino != inode) {
          appended = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ::close(fd);
    });
  }
  ~LateAppender() { Wait(); }
  void Wait() {
    runEnded = true;
    if (writer.joinable()) writer.join();
  }
  int fd = -1;
  std::atomic<bool> runEnded{false};
  std::atomic<bool> appended{false};
  std::thread writer;
};

const std::string kLine = DataRecord("V9999", "USER NUMBER 1", "") + "\r\n";

// A fresh tree (30 users, 90 records) in `tree`, and a run of it under
// `limit` while a LateAppender appends kLine across the replacement.
struct LateRun {
  std::string oldData;
  ProgramResult run;
  bool appended = false;
};
LateRun RunWithALateAppender(const TempTree& tree, const std::string& limit) {
  WriteTreeWithDrops(tree, 30, 90, "");
  LateRun late;
  late.oldData = ReadHostFile(tree.Path(kData));
  LateAppender peer(tree, kLine);
  EXPECT_GE(peer.fd, 0);
  late.run = RunRedirected(Limited(tree, limit, true));
  peer.Wait();
  late.appended = peer.appended;
  return late;
}

TEST_F(HostLimits, AFileSizeLimitWhileCopyingEndsWith61AndLeavesNoCopy) {
  TempTree tree;
  WriteTreeWithDrops(tree, 300, 30000, "");
  const std::string data = ReadHostFile(tree.Path(kData));
  const ProgramResult run = RunRedirected(Limited(tree, "--fsize=" + std::to_string(data.size() / 2), false));
  EXPECT_EQ(run.status, 61) << run.errors;
  EXPECT_EQ(run.errors.rfind("purvek: Program Error 6100:1007: ", 0), 0u) << run.errors;
  EXPECT_NE(run.errors.find("File too large"), std::string::npos) << run.errors;
  EXPECT_FALSE(tree.Exists(kCopy));
  EXPECT_FALSE(tree.Exists(kBackup));
  EXPECT_EQ(ReadHostFile(tree.Path(kData)), data);
  EXPECT_NE(ReadHostFile(tree.Path("BBS.LOG")).find("Purge abandoned: Program Error 6100:1007"), std::string::npos);
}

TEST_F(HostLimits, AFileSizeLimitWhileCarryingLinesOverTakesThemBackAndSaysWhereTheyAre) {
  const std::string newData = NewDataOf(30, 90);
  TempTree tree;
  // Room for the new data file and a few bytes, not for the line.
  const LateRun late = RunWithALateAppender(tree, "--fsize=" + std::to_string(newData.size() + 10));
  ASSERT_TRUE(late.appended);
  const ProgramResult& run = late.run;
  const std::string& oldData = late.oldData;
  EXPECT_EQ(run.status, 61) << run.errors;
  EXPECT_EQ(run.errors.rfind("purvek: Program Error 6100:1008: cannot carry the lines appended meanwhile over to the "
                             "data file C:\\QDR\\QUINDARA.DAT (" +
                                 tree.Path(kData) + "): File too large; ",
                             0),
            0u)
      << run.errors;
  EXPECT_NE(run.errors.find(std::string(kReplaced) +
                            "; the lines appended to it meanwhile could not be carried over: they are only in "
                            "QUINDARA.BAK\n"),
            std::string::npos)
      << run.errors;
  // Cut back to the copy's end: a whole last line.
  EXPECT_EQ(ReadHostFile(tree.Path(kData)), newData);
  EXPECT_EQ(ReadHostFile(tree.Path(kBackup)), oldData + kLine);
  EXPECT_FALSE(tree.Exists(kCopy));
  const std::string log = ReadHostFile(tree.Path("BBS.LOG"));
  EXPECT_EQ(log.find("Purge abandoned"), std::string::npos) << log;
  // The next night finds the new data file current.
  const ProgramResult next = Unlimited(tree);
  EXPECT_EQ(next.status, 0) << next.errors;
  EXPECT_EQ(ReadHostFile(tree.Path(kData)), newData);
}

// So few descriptors that some opening fails (`ulimit -n`): at every limit
// the run either fails before the replacement (nothing moved, no copy) or
// replaces the data file with the line appended meanwhile carried over. The
// old data file is closed after the second look, before the directory is
// opened to be flushed, so no limit lets the flush fail after the rename
// and keep that line out; a failure after the rename would say so.
TEST_F(HostLimits, TooFewDescriptorsNeverKeepALineAppendedMeanwhileOut) {
  const std::string newData = NewDataOf(30, 90);
  int replaced = 0;
  // Below 6 strace itself cannot start; up to the first limit at which
  // nothing runs short.
  for (int descriptors = 6; descriptors <= 12; ++descriptors) {
    SCOPED_TRACE(std::to_string(descriptors) + " descriptors");
    TempTree tree;
    const LateRun late = RunWithALateAppender(tree, "--nofile=" + std::to_string(descriptors));
    const ProgramResult& run = late.run;
    const std::string& oldData = late.oldData;
    EXPECT_FALSE(tree.Exists(kCopy));
    if (!tree.Exists(kBackup)) {
      EXPECT_NE(run.status, 0) << run.errors;
      EXPECT_EQ(run.errors.find("already the new data file"), std::string::npos) << run.errors;
      EXPECT_EQ(ReadHostFile(tree.Path(kData)), oldData);
      continue;
    }
    ++replaced;
    EXPECT_EQ(ReadHostFile(tree.Path(kData)), newData + kLine);
    EXPECT_EQ(ReadHostFile(tree.Path(kBackup)), oldData + kLine);
    if (run.status == 0) break;
    EXPECT_NE(run.errors.find(std::string(kReplaced) + "\n"), std::string::npos) << run.errors;
  }
  EXPECT_GT(replaced, 0) << "no descriptor limit let the run reach the replacement";
}

}  // namespace
