// One line of the BBS log, four ways. WriteLog as a run writes it: the line
// held and appended with the others of its batch of up to 64 KiB. WriteLog
// without gathering: the log opened, written and closed for the line, the
// write position taken from its last 128 bytes, its read-only attribute and
// other programs' locks looked at. The same system calls made directly, one
// after the other, with nothing of the system around them: the least one
// opening of the log costs on this machine (a batch pays it once). And one
// write per line into a log held open, as a hand-written job does.
#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <filesystem>
#include <string>

#include "config/config.h"
#include "log/log.h"
#include "files/files.h"
#include "host/host.h"
#include "scratch_drive.h"

namespace {

const std::string kMessage = "User: Harold Lindqvist @ X48213 (Purged)";
const std::string kLine = "+ 22 Dec 12:00:00 Purvek  " + kMessage + "\r\n";

// Drive C: in a scratch directory whose BBS.LOG grows as the benchmark runs.
struct ScratchLog {
  ScratchDriveC drive;
  std::string hostPath = (drive.root / "BBS.LOG").string();
};

void BM_WriteLog(benchmark::State& state) {
  ScratchLog log;
  RunLog runLog;
  runLog.logFile = "C:\\BBS.LOG";
  runLog.gather = state.range(0) != 0;
  for (auto _ : state) WriteLog(runLog, kMessage);
  FlushLog(runLog);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  if (std::filesystem::file_size(log.hostPath) == 0) state.SkipWithError("WriteLog wrote nothing");
}
BENCHMARK(BM_WriteLog)->Arg(1)->Arg(0)->ArgName("gathered")->Unit(benchmark::kMicrosecond);

// open, fstat, fgetxattr, the flock and fcntl lock probes, pread of the last
// 128 bytes, lseek, write, close: ten calls.
void BM_LogLineFloor(benchmark::State& state) {
  ScratchLog log;
  HostCalls& host = Host();
  for (auto _ : state) {
    const int fd = host.open(log.hostPath.c_str(), O_RDWR | O_CREAT | O_NONBLOCK, 0666);
    FileFacts info;
    host.fstat(fd, &info);
    char attribute[256];
    host.fgetxattr(fd, "user.DOSATTRIB", attribute, sizeof attribute);
    benchmark::DoNotOptimize(host.lockConflict(fd, true));
    char tail[128];
    const std::int64_t start = info.size > 128 ? info.size - 128 : 0;
    if (info.size > 0) host.pread(fd, tail, static_cast<size_t>(info.size - start), start);
    host.lseek(fd, info.size, SEEK_SET);
    host.write(fd, kLine.data(), kLine.size());
    host.close(fd);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LogLineFloor)->Unit(benchmark::kMicrosecond);

void BM_LogLineHeldOpen(benchmark::State& state) {
  ScratchLog log;
  HostCalls& host = Host();
  const int fd = host.open(log.hostPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  for (auto _ : state) host.write(fd, kLine.data(), kLine.size());
  host.close(fd);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LogLineHeldOpen)->Unit(benchmark::kMicrosecond);

}  // namespace
