// Directories resolved once, shown with the real program held at a chosen
// system call of its replacement (strace's delay injection) while another
// process renames the data directory away and puts another directory with
// a data file of its own in its place: the run keeps working in the
// directory it locked, and what it says is true of that directory.
// Skipped where strace is missing or may not trace.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/replacing_tree.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

constexpr char kOthersData[] = "; another directory's data file\r\n[VERIFIED]\r\nV7777       NOBODY HERE\r\n";

bool StraceCanTrace() {
  ProgramOptions options;
  options.program = "/usr/bin/strace";
  options.arguments = {"-qq", "-o", "/dev/null", "/bin/true"};
  options.environment = TestEnvironment();
  options.timeoutSeconds = 10;
  return fs::exists(options.program) && RunRedirected(options).status == 0;
}

// The step the run is held at, and the log line it writes just before.
struct SwapStep {
  const char* name;
  const char* syscall;
  const char* logLineBefore;
};
void PrintTo(const SwapStep& step, std::ostream* os) { *os << step.name; }

// "fsync:when=3" gives "inject=fsync:delay_enter=1000000:when=3".
std::string InjectDelay(const std::string& syscall) {
  const std::size_t when = syscall.find(':');
  const std::string delay = ":delay_enter=1000000";
  if (when == std::string::npos) return "inject=" + syscall + delay;
  return "inject=" + syscall.substr(0, when) + delay + syscall.substr(when);
}

class DirectorySwap : public ::testing::TestWithParam<SwapStep> {};

TEST_P(DirectorySwap, TheRunKeepsWorkingInTheDirectoryItLocked) {
  if (!StraceCanTrace()) GTEST_SKIP() << "strace is missing or may not trace here";
  const SwapStep& step = GetParam();
  ReplacingTree bbs;
  TempTree tree;
  bbs.Build(tree);
  ProgramOptions options;
  options.program = "/usr/bin/strace";
  // Held for a second at the step; the swap needs a moment only.
  options.arguments = {"-qq", "-o", "/dev/null", "-e", InjectDelay(step.syscall),
                       PURVEK_BINARY, "C:\\QDR"};
  // A sanitizer build's leak checker does not work under a tracer.
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root, "ASAN_OPTIONS=detect_leaks=0"});
  options.timeoutSeconds = 60;
  ProgramResult result;
  std::thread run([&] { result = RunRedirected(options); });
  // Once the line before the step is in the log, the run is at the step
  // (or past it, on a slow machine: the invariants hold either way).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadHostFile(tree.Path(kLogFile)).find(step.logLineBefore) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fs::rename(tree.Path("QDR"), tree.Path("QDR.OLD"));
  tree.Write("QDR/QUINDARA.DAT", kOthersData);
  run.join();

  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_NE(result.output.find("the old data file is kept as QUINDARA.BAK"), std::string::npos) << result.output;
  EXPECT_EQ(ContentAt(tree.root, "QDR.OLD/QUINDARA.DAT"), bbs.newData);
  EXPECT_EQ(ContentAt(tree.root, "QDR.OLD/QUINDARA.BAK"), bbs.oldData);
  EXPECT_FALSE(tree.Exists("QDR.OLD/QUINDARA.TMP"));
  // The directory put in its place has only what was put there.
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(tree.Path("QDR"))) entries.push_back(entry.path().filename());
  EXPECT_EQ(entries, std::vector<std::string>{"QUINDARA.DAT"});
  EXPECT_EQ(ContentAt(tree.root, kDataFile), kOthersData);
}

const SwapStep kSteps[] = {
    {"AtTheBackupsLink", "linkat", "BackingUp"},
    {"AtTheReplacingRename", "renameat,rename,renameat2", "BackingUp"},
    // The copy is flushed twice before it takes the data file's place.
    {"AtTheDirectorysFlush", "fsync:when=3", "BackingUp"},
};

INSTANTIATE_TEST_SUITE_P(Steps, DirectorySwap, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<SwapStep>& param) { return std::string(param.param.name); });

}  // namespace
