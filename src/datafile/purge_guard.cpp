// The purge guard: a run never drops most of the data file unasked. A user
// file that misses most users (the sysop's record alone, a half-restored
// backup) would otherwise cost their records at once, and the next purging
// night would overwrite the only backup that still holds them.
#include <string>

#include "base/failure.h"
#include "datafile/datafile.h"
#include "files/files.h"
#include "phase/phase.h"
#include "roster/roster.h"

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
      return "more than " + std::to_string(limit.value) + "%";
  }
  return "more than half";
}

std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The entries of the roster that hold a name: the users the user file named.
std::uint64_t NamedUsers(const UserRoster& roster) {
  std::uint64_t users = 0;
  std::size_t start = 0;
  const std::string_view names = roster.Names();
  for (std::size_t nul = names.find('\0'); nul != std::string_view::npos; nul = names.find('\0', start)) {
    if (nul > start) ++users;
    start = nul + 1;
  }
  return users;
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

void GuardPurge(RunProgress& progress, const UserRoster& roster, std::string_view userFile, int records, int dropped) {
  if (records < 0 || dropped < 0) return;
  const auto all = static_cast<std::uint64_t>(records);
  const auto gone = static_cast<std::uint64_t>(dropped);
  if (!Refuses(progress.options.purgeLimit, all, gone)) return;
  // The user file comes first in the advice: a purge of most records is far
  // more often a user file read wrong than a BBS that lost most users.
  Raise(kBadRecordLength, InWords("the run would purge " + std::to_string(gone) + " of " +
                                  Counted(all, "record", "records") + ", " + LimitWords(progress.options.purgeLimit) +
                                  ", as the user file " + DosPathOf(userFile) + " named " +
                                  Counted(NamedUsers(roster), "user", "users") +
                                  "; QUINDARA.DAT was left as it was (check the user file; when it is right, "
                                  "--max-purge=100% allows the purge)"));
}
