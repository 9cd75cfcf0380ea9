// The purge guard: a run never drops most of the data file unasked. A user
// file that misses most users (the sysop's record alone, a half-restored
// backup) would otherwise cost their records at once, and the next purging
// night would overwrite the only backup that still holds them.
#include <string>

#include "base/failure.h"
#include "datafile/datafile.h"
#include "phase/phase.h"

namespace {

// The default guard lets a small data file be purged whole: a handful of
// records is no night's loss.
constexpr int kHalfFloor = 10;
// Larger counts than any data file can hold mean "no limit".
constexpr std::uint64_t kLargestCount = 1'000'000'000'000ull;

bool Refuses(const PurgeLimit& limit, std::uint64_t records, std::uint64_t dropped) {
  switch (limit.kind) {
    case PurgeLimit::Kind::Half:
      return dropped > kHalfFloor && dropped * 2 > records;
    case PurgeLimit::Kind::Count:
      return dropped > limit.value;
    case PurgeLimit::Kind::Percent:
      return dropped * 100 > limit.value * records;
  }
  return false;
}

// What the limit allows, in the words of the refusal.
std::string LimitWords(const PurgeLimit& limit) {
  switch (limit.kind) {
    case PurgeLimit::Kind::Half:
      break;
    case PurgeLimit::Kind::Count:
      return "more than " + std::to_string(limit.value);
    case PurgeLimit::Kind::Percent:
      return "more than " + std::to_string(limit.value) + " %";
  }
  return "more than half";
}

}  // namespace

bool ParsePurgeLimit(std::string_view text, PurgeLimit* limit) {
  const bool percent = !text.empty() && text.back() == '%';
  if (percent) text.remove_suffix(1);
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > kLargestCount) value = kLargestCount;
  }
  if (percent && value > 100) return false;
  limit->kind = percent ? PurgeLimit::Kind::Percent : PurgeLimit::Kind::Count;
  limit->value = value;
  return true;
}

void GuardPurge(RunProgress& progress, int records, int dropped) {
  if (records < 0 || dropped < 0) return;
  if (!Refuses(progress.purgeLimit, static_cast<std::uint64_t>(records), static_cast<std::uint64_t>(dropped))) return;
  Raise(kBadRecordLength, InWords("the run would purge " + std::to_string(dropped) + " of " + std::to_string(records) +
                                  (records == 1 ? " record, " : " records, ") + LimitWords(progress.purgeLimit) +
                                  "; QUINDARA.DAT was left as it was (--max-purge=100% allows it)"));
}
