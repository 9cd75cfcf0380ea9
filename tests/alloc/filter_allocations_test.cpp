// The filter's line loop takes no memory from the heap for a record, kept
// or dropped: a run over ten times the records makes hardly more
// allocations. Every allocation of this test program is counted (operator
// new is replaced here, so this is a program of its own).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "config/config.h"
#include "console/console.h"
#include "datafile/datafile.h"
#include "roster/roster.h"
#include "support/phase_tree.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Allocations made by FilterDataFile over `records` record lines, one in
// three dropped (and logged), on a console of the given kind.
long FilterAllocations(int records, ScreenKind kind) {
  PhaseTree t;
  Host().getenv = [](const char*) -> const char* { return nullptr; };
  // The screen's bytes are not kept: keeping them would allocate.
  Host().write = [](int, const void*, size_t count) { return static_cast<ssize_t>(count); };
  WriteTreeWithDrops(t.tree, 500, records, "03/11/94 21:07  555-214-7781  14400 V");
  t.FreshRun();
  RunContext& c = t.context;
  c.progress.console.kind = kind;
  long counted = -1;
  const PhaseEnd end = RunPhase(c, [&] {
    c.settings = LoadSettings(c.progress, "C:\\QDR");
    c.roster = ScanUserFile(c.progress, c.settings);
    const long before = allocations.load();
    FilterDataFile(c.progress, c.settings, c.roster);
    counted = allocations.load() - before;
  });
  EXPECT_EQ(end.kind, PhaseEnd::Returned);
  return counted;
}

TEST(FilterAllocations, NoneForARecordKeptOrDropped) {
  for (const ScreenKind kind : {ScreenKind::Redirected, ScreenKind::Terminal}) {
    const long small = FilterAllocations(3000, kind);
    if (small == 0) GTEST_SKIP() << "operator new is not this program's here (a memory checker replaced it)";
    const long large = FilterAllocations(30000, kind);
    // What grows with the run is the log's batches (an opening each, one per
    // thousand or so purge lines), never a record.
    const double perRecord = static_cast<double>(large - small) / 27000.0;
    RecordProperty(kind == ScreenKind::Terminal ? "terminal" : "redirected", std::to_string(perRecord));
    EXPECT_LT(perRecord, 0.01) << small << " allocations for 3,000 records, " << large << " for 30,000";
  }
}

}  // namespace
