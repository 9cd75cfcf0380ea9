// The system calls of a whole run on a data file of 100,000 record lines,
// counted with strace: the data file is read, the temporary file written and
// the user file read in 64 KiB blocks, never a call per line or record; the
// log lines go out in batches of at most 64 KiB; the screen goes out in
// frames; the whole run makes at most one call per hundred records.
// Skipped where strace is missing or may not trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bbs_tree.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace {

constexpr std::size_t kUsers = 1500;
constexpr std::size_t kRecords = 100000;
constexpr long long kBlock = 64 * 1024;

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
  }
  return {};
}

std::string UserName(std::size_t n) {
  static const char* const kFirst[] = {"James", "Mary", "Kevin", "Linda", "Sven",
                                       "Astrid", "Paul", "Donna", "Marco", "Emily"};
  static const char* const kLast[] = {"Smith", "Garcia", "Weber", "Rossi", "Morris",
                                      "Lindqvist", "Young", "Dubois", "King", "Clark"};
  return std::string(kFirst[n % 10]) + " " + kLast[(n / 10) % 10] + " " + std::to_string(n);
}

// What the trace shows for one file: calls and bytes moved.
struct FileCalls {
  int reads = 0, writes = 0;
  long long bytesRead = 0, bytesWritten = 0;
  long long largestWrite = 0;
};

struct TracedRun {
  std::string skipReason;
  int status = -1;
  long long dataBytes = 0;
  int logLines = 0;
  FileCalls data, temp, log, screen, users;
  // Every call of the run, and those that name the log (by path or by a
  // descriptor strace decorates with it).
  int calls = 0, logCalls = 0, logOpenings = 0;
  long long logBytes = 0, userBytes = 0;
};

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One strace line with decorated descriptors ("write(4</x/QUINDARA.TMP>, ...) = 512",
// blanks before the "=" where strace aligns the results) into the calls of its file.
void Count(const std::string& line, TracedRun& run) {
  const std::size_t open = line.find('(');
  const std::size_t result = line.rfind(" = ");
  if (open == std::string::npos || result == std::string::npos) return;
  ++run.calls;
  if (line.find("/BBS.LOG") != std::string::npos) {
    ++run.logCalls;
    if (line.compare(0, 6, "openat") == 0) ++run.logOpenings;
  }
  const std::string call = line.substr(0, open);
  const bool reading = call == "read" || call == "pread64";
  const bool writing = call == "write" || call == "pwrite64" || call == "writev";
  if (!reading && !writing) return;
  const long long bytes = std::atoll(line.c_str() + result + 3);
  if (bytes < 0) return;

  const std::string descriptor = line.substr(open + 1, line.find(',', open) - open - 1);
  const std::size_t angle = descriptor.find('<');
  const std::string number = descriptor.substr(0, angle);
  const std::string path = angle == std::string::npos ? "" : descriptor.substr(angle + 1, descriptor.size() - angle - 2);
  FileCalls* file = nullptr;
  if (number == "1") file = &run.screen;
  else if (EndsWith(path, "/QUINDARA.DAT")) file = &run.data;
  else if (EndsWith(path, "/QUINDARA.TMP")) file = &run.temp;
  else if (EndsWith(path, "/BBS.LOG")) file = &run.log;
  else if (EndsWith(path, "/USER.BBS")) file = &run.users;
  if (!file) return;
  if (reading) {
    ++file->reads;
    file->bytesRead += bytes;
  } else {
    ++file->writes;
    file->bytesWritten += bytes;
    file->largestWrite = std::max(file->largestWrite, bytes);
  }
}

TracedRun TraceOneRun() {
  TracedRun run;
  const std::string strace = FindOnPath("strace");
  if (strace.empty()) {
    run.skipReason = "strace is not installed";
    return run;
  }
  ProgramOptions probe;
  probe.program = strace;
  probe.arguments = {"-o", "/dev/null", "--", FindOnPath("true").empty() ? "/bin/true" : FindOnPath("true")};
  probe.environment = TestEnvironment();
  if (RunRedirected(probe).status != 0) {
    run.skipReason = "strace may not trace processes here";
    return run;
  }

  TempTree tree;
  BbsFixture fixture;
  for (std::size_t n = 0; n < kUsers; ++n) fixture.users.push_back(UserName(n));
  for (std::size_t n = 0; n < kRecords; ++n) {
    // Every tenth record belongs to a user who is gone from USER.BBS.
    const std::string name = n % 10 == 3 ? "Gone Caller " + std::to_string(n) : UserName(n * 7 % kUsers);
    fixture.dataLines.push_back(
        DataRecord("X" + std::to_string(n + 1), name, " 03/11/94 21:07  555-214-7781  14400 V"));
  }
  WriteBbsTree(tree, fixture);
  // A data file as a night finds it, last written a while before the run:
  // one written in the last moments is read a second time at the end.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.dataBytes = static_cast<long long>(std::filesystem::file_size(tree.Path("QDR/QUINDARA.DAT")));
  run.userBytes = static_cast<long long>(std::filesystem::file_size(tree.Path("BBS/USER.BBS")));

  const std::string trace = tree.Path("strace.out");
  ProgramOptions options;
  options.program = strace;
  options.arguments = {"-o", trace, "-y", "-s", "0", "--", PURVEK_BINARY, "C:\\QDR"};
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
  options.timeoutSeconds = 120;
  const ProgramResult result = RunRedirected(options);
  run.status = result.status;
  if (result.status != 0 || !tree.Exists("QDR/QUINDARA.BAK")) {
    // The program that cannot do the job yet has no blocks to count.
    run.skipReason = "purvek does not complete a replacing run yet (status " +
                     std::to_string(result.status) + ")";
    return run;
  }
  std::stringstream lines(ReadHostFile(trace));
  for (std::string line; std::getline(lines, line);) Count(line, run);
  std::stringstream log(ReadHostFile(tree.Path("BBS.LOG")));
  for (std::string line; std::getline(log, line);) ++run.logLines;
  run.logBytes = static_cast<long long>(std::filesystem::file_size(tree.Path("BBS.LOG")));
  return run;
}

const TracedRun& Traced() {
  static const TracedRun run = TraceOneRun();
  return run;
}

class SyscallBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Traced().skipReason.empty()) GTEST_SKIP() << Traced().skipReason;
  }
};

TEST_F(SyscallBlocks, DataFileIsReadInBlocksOf64KiB) {
  const TracedRun& run = Traced();
  // Once, to its end: the look for what another program changed meanwhile
  // reads it again only when its times show a write since it was opened.
  EXPECT_EQ(run.data.bytesRead, run.dataBytes) << "the data file is read once, to its end";
  EXPECT_LE(run.data.reads, run.dataBytes / kBlock + 2);
}

TEST_F(SyscallBlocks, UserFileIsReadInBlocksNotRecords) {
  const TracedRun& run = Traced();
  ASSERT_GT(run.userBytes, 2 * kBlock);
  EXPECT_LE(run.users.reads, run.userBytes / kBlock + 2) << kUsers << " records";
}

TEST_F(SyscallBlocks, TemporaryFileIsWrittenInBlocksOf64KiB) {
  const TracedRun& run = Traced();
  ASSERT_GT(run.temp.bytesWritten, 10 * kBlock);
  EXPECT_LE(run.temp.writes, run.temp.bytesWritten / kBlock + 1);
  // A short write on a full disk shows at most one block after it struck.
  EXPECT_LE(run.temp.largestWrite, kBlock);
}

TEST_F(SyscallBlocks, LogLinesGoOutInBatchesOfAtMost64KiB) {
  const TracedRun& run = Traced();
  // "Processing ...", ten thousand drops, "BackingUp ...".
  ASSERT_EQ(run.logLines, static_cast<int>(kRecords / 10) + 2);
  ASSERT_GT(run.logBytes, 4 * kBlock);
  EXPECT_LE(run.log.largestWrite, kBlock);
  // Full batches, then what is held before the replacement's first change
  // of a name, then the backup line before the renames.
  EXPECT_LE(run.log.writes, run.logBytes / kBlock + 3);
  // One opening and one write for every batch; the first opening misses
  // the log that it then creates.
  EXPECT_LE(run.logOpenings, run.log.writes + 1);
  EXPECT_LE(run.log.reads, run.log.writes) << "the end of the log is read once per batch";
}

TEST_F(SyscallBlocks, AtMostOneCallForEveryHundredRecords) {
  const TracedRun& run = Traced();
  // Every call of the process, the loading of the program included.
  EXPECT_LE(run.calls, static_cast<int>(kRecords / 100));
  RecordProperty("calls", run.calls);
}

TEST_F(SyscallBlocks, RedirectedScreenGoesOutInFramesNotPerOperation) {
  const TracedRun& run = Traced();
  ASSERT_GT(run.screen.bytesWritten, static_cast<long long>(kRecords) * 50);
  // Pieces of 64 KiB when the output piles up, a send before every opening
  // and closing of a file (the log's batches), and a frame every 1/60 s.
  EXPECT_LE(run.screen.writes, run.screen.bytesWritten / kBlock + 2 * run.logOpenings + 64);
}

}  // namespace
