// Reading and writing text lines as the filter does: a data file of record
// lines read with ReadTextLine to its end, and the same lines written with
// WriteTextLine into a new file. Reports the throughput and how many system
// calls each line costs (the files go in blocks, so far below one).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_names.h"
#include "scratch_drive.h"
#include "files/files.h"
#include "host/host.h"

namespace {

// QUINDARA.DAT of `lines` record lines of the usual 87 bytes on a scratch
// drive C:.
struct ScratchDrive {
  ScratchDriveC drive;
  std::filesystem::path& root = drive.root;
  std::int64_t bytes = 0;
  std::vector<std::string> lines;

  explicit ScratchDrive(std::size_t count) {
    std::ofstream out(root / "QUINDARA.DAT", std::ios::binary);
    for (std::size_t n = 0; n < count; ++n) {
      std::string line = "X";
      line += std::to_string(n + 1);
      line.resize(12, ' ');
      line += BenchName(n);
      line.resize(48, ' ');
      line += " 03/11/94 21:07  555-214-7781  14400 V";
      out << line << "\r\n";
      bytes += static_cast<std::int64_t>(line.size() + 2);
      lines.push_back(std::move(line));
    }
  }
};

// Counts the reads and writes that reach the host, passing them on.
struct CallCounter {
  std::int64_t reads = 0, writes = 0;
  CallCounter() {
    auto read = Host().read;
    auto pread = Host().pread;
    auto write = Host().write;
    Host().read = [this, read](int fd, void* buffer, size_t count) {
      ++reads;
      return read(fd, buffer, count);
    };
    Host().pread = [this, pread](int fd, void* buffer, size_t count, off_t offset) {
      ++reads;
      return pread(fd, buffer, count, offset);
    };
    Host().write = [this, write](int fd, const void* buffer, size_t count) {
      ++writes;
      return write(fd, buffer, count);
    };
  }
};

constexpr std::size_t kLines = 100'000;

void BM_ReadTextLine(benchmark::State& state) {
  ScratchDrive drive(kLines);
  CallCounter calls;
  std::int64_t lines = 0;
  for (auto _ : state) {
    const int number = FreeFileNumber();
    OpenFile("C:\\QUINDARA.DAT", number, FileMode::TextRead);
    while (!AtFileEnd(number)) {
      benchmark::DoNotOptimize(ReadTextLine(number));
      ++lines;
    }
    CloseFile(number);
  }
  if (lines != static_cast<std::int64_t>(kLines) * static_cast<std::int64_t>(state.iterations())) {
    state.SkipWithError("ReadTextLine gave another number of lines than the file holds");
  }
  state.SetBytesProcessed(drive.bytes * static_cast<std::int64_t>(state.iterations()));
  state.SetItemsProcessed(lines);
  state.counters["reads_per_line"] = static_cast<double>(calls.reads) / static_cast<double>(lines);
}
BENCHMARK(BM_ReadTextLine)->Unit(benchmark::kMillisecond);

void BM_WriteTextLine(benchmark::State& state) {
  ScratchDrive drive(kLines);
  CallCounter calls;
  for (auto _ : state) {
    const int number = FreeFileNumber();
    OpenFile("C:\\QUINDARA.TMP", number, FileMode::TextCreate);
    for (const std::string& line : drive.lines) WriteTextLine(number, line);
    CloseFile(number);
  }
  if (std::filesystem::file_size(drive.root / "QUINDARA.TMP") !=
      static_cast<std::uintmax_t>(drive.bytes)) {
    state.SkipWithError("the written file has another size than its lines");
  }
  const auto lines = static_cast<double>(kLines) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(drive.bytes * static_cast<std::int64_t>(state.iterations()));
  state.SetItemsProcessed(static_cast<std::int64_t>(lines));
  state.counters["writes_per_line"] = static_cast<double>(calls.writes) / lines;
}
BENCHMARK(BM_WriteTextLine)->Unit(benchmark::kMillisecond);

}  // namespace
