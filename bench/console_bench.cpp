// The console as the filter drives it: for every record, 50 blanks and then
// the user name at column 28 of the display row; every tenth record is
// dropped, gets " (purged)" in light red, and the list moves one row down
// (wiping rows 3 to 25 after row 24), and its log line sends the screen twice,
// before the log is opened and before it is closed. Measured redirected and
// on a terminal, with the output gathered into frames and without, with those
// sends and without; the counters say how many bytes and writes reach
// standard output per record.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_names.h"
#include "console/console.h"
#include "host/host.h"

namespace {

struct Output {
  std::int64_t bytes = 0, writes = 0;
};

// A console whose standard output is the counter, not the process's own.
void PrepareConsole(ConsoleState& console, ScreenKind kind, bool gather, Output& output) {
  console = ConsoleState{};
  console.kind = kind;
  console.view.gather = gather;
  Host().write = [&output](int, const void*, size_t count) {
    output.bytes += static_cast<std::int64_t>(count);
    ++output.writes;
    return static_cast<ssize_t>(count);
  };
  ClearScreen(console);
}

void ShowRecords(ConsoleState& console, const std::vector<std::string>& names,
                 std::int64_t& record, int& row, std::size_t count, bool logSends) {
  static const std::string kBlanks(50, ' ');
  static const std::string kWipe(80, ' ');
  for (std::size_t i = 0; i < count; ++i, ++record) {
    const std::string& name = names[static_cast<std::size_t>(record) % names.size()];
    MoveCursor(console, row, 28);
    WriteText(console, kBlanks);
    SetColour(console, 15, 0);
    MoveCursor(console, row, 28);
    WriteName(console, name);
    if (record % 10 != 9) continue;
    SetColour(console, 12, 0);
    MoveCursor(console, row, 65);
    WriteText(console, " (purged)");
    if (logSends) {
      FlushConsole(console);
      FlushConsole(console);
    }
    if (++row > 24) {
      for (int r = 3; r <= 25; ++r) {
        MoveCursor(console, r, 1);
        WriteText(console, kWipe);
      }
      SetColour(console, 11, 0);
      MoveCursor(console, 3, 5);
      WriteText(console, "Scanning QUINDARA.DAT: ");
      SetColour(console, 15, 0);
      row = 3;
    }
  }
}

void BM_ShowRecord(benchmark::State& state) {
  const ScreenKind kind = state.range(0) != 0 ? ScreenKind::Terminal : ScreenKind::Redirected;
  const bool gather = state.range(1) != 0;
  const bool logSends = state.range(2) != 0;
  std::vector<std::string> names;
  for (std::size_t n = 0; n < 1500; ++n) names.push_back(BenchName(n));

  static ConsoleState console;  // large: keep it off the stack
  Output output;
  PrepareConsole(console, kind, gather, output);
  const Output afterClear = output;
  std::int64_t record = 0;
  int row = 3;
  for (auto _ : state) ShowRecords(console, names, record, row, 1, logSends);
  FlushConsole(console);
  Host() = RealHost();

  const auto records = static_cast<double>(record);
  state.SetItemsProcessed(record);
  state.counters["bytes_per_record"] = static_cast<double>(output.bytes - afterClear.bytes) / records;
  state.counters["writes_per_1k_records"] =
      static_cast<double>(output.writes - afterClear.writes) * 1000.0 / records;
}
BENCHMARK(BM_ShowRecord)
    ->ArgsProduct({{0, 1}, {1, 0}, {1, 0}})
    ->ArgNames({"terminal", "gather", "log_sends"});

}  // namespace
