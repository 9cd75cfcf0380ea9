// RosterContains over rosters of 1 KB, 8 KB and 32 KB, for names that are in
// the roster and names that are not. With the index the cost follows the
// name's length only; the plain substring search beside it, the reference
// answer, grows with the roster.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench_names.h"
#include "roster/roster.h"

namespace {

constexpr std::size_t kProbes = 64;

// Names to look up: the last ones of the roster (the far end for a scan), or
// names that the roster does not hold.
std::vector<std::string> Probes(const std::string& roster, const std::vector<std::string>& used,
                                bool found) {
  std::vector<std::string> probes;
  if (found) {
    for (std::size_t i = 0; i < kProbes; ++i) probes.push_back(used[used.size() - 1 - i % used.size()]);
    return probes;
  }
  for (std::size_t n = 1'000'000; probes.size() < kProbes; ++n) {
    std::string name = BenchName(n) + " Jr";
    if (roster.find(name) == std::string::npos) probes.push_back(std::move(name));
  }
  return probes;
}

// A roster that has been asked enough names to have its index made.
UserRoster IndexedRoster(std::size_t bytes, std::vector<std::string>* used) {
  UserRoster roster(BenchRoster(bytes, used));
  for (int lookup = 0; lookup <= kPlainLookups; ++lookup) RosterContains(roster, "");
  return roster;
}

void BM_RosterContains(benchmark::State& state) {
  std::vector<std::string> used;
  const UserRoster roster = IndexedRoster(static_cast<std::size_t>(state.range(0)), &used);
  const bool found = state.range(1) != 0;
  const std::vector<std::string> probes = Probes(roster.Names(), used, found);
  for (const std::string& probe : probes) {
    if (RosterContains(roster, probe) != found) {
      state.SkipWithError("RosterContains disagrees with the plain search");
      return;
    }
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RosterContains(roster, probes[i++ % kProbes]));
  }
  state.counters["roster_bytes"] = static_cast<double>(roster.Names().size());
}
BENCHMARK(BM_RosterContains)
    ->ArgsProduct({{1024, 8192, 32767}, {1, 0}})
    ->ArgNames({"bytes", "found"});

void BM_PlainSubstringSearch(benchmark::State& state) {
  std::vector<std::string> used;
  const std::string roster = BenchRoster(static_cast<std::size_t>(state.range(0)), &used);
  const std::vector<std::string> probes = Probes(roster, used, state.range(1) != 0);
  const std::string_view text = roster;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.find(probes[i++ % kProbes]) != std::string_view::npos);
  }
}
BENCHMARK(BM_PlainSubstringSearch)
    ->ArgsProduct({{1024, 8192, 32767}, {1, 0}})
    ->ArgNames({"bytes", "found"});

void BM_IndexRoster(benchmark::State& state) {
  std::vector<std::string> used;
  const Bytes names = BenchRoster(static_cast<std::size_t>(state.range(0)), &used);
  for (auto _ : state) {
    // The index is made at the lookup that follows the plain ones.
    UserRoster roster(names);
    for (int lookup = 0; lookup <= kPlainLookups; ++lookup) benchmark::DoNotOptimize(RosterContains(roster, "A"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_IndexRoster)->Arg(1024)->Arg(8192)->Arg(32767)->ArgName("bytes");

}  // namespace
