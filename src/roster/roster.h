// The user roster: the names of USER.BBS, each with its NUL, in file order.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/bytes.h"

struct RunLog;
struct RunProgress;
struct RunSettings;
struct RosterIndex;

// Made once from the whole byte string of the scan and never changed, so the
// substring index made from it always answers for exactly these bytes. The
// index keeps no copy of them. It is made at the first lookup after
// kPlainLookups plain searches: making it costs as much as a few hundred of
// them, which a run over a handful of records never asks.
struct UserRoster {
  UserRoster() = default;  // the empty roster, which holds no name at all
  explicit UserRoster(Bytes names);

  // Every name entry with its terminating NUL, at most 32,767 bytes.
  const Bytes& Names() const { return names_; }
  friend bool RosterContains(const UserRoster& roster, std::string_view name);
  friend bool RosterHoldsEntry(const UserRoster& roster, std::string_view name);
  friend const RosterIndex* IndexOf(const UserRoster& roster);
  friend void ExpectLookups(const UserRoster& roster, std::int64_t lookups);

 private:
  Bytes names_;
  // Made once it pays (a cache behind the const lookup); null before, and
  // when there was no memory for it: the plain search answers then.
  mutable std::shared_ptr<const RosterIndex> index_;
  mutable int plainLookups_ = 0;
};

inline constexpr int kPlainLookups = 128;
// As many plain searches cost about as much as making the index.
inline constexpr std::int64_t kLookupsThatPayForTheIndex = 512;

// Says that about `lookups` lookups are to come (an estimate, say from the
// data file's length): when that many pay for the index, it is made at the
// next lookup instead of after kPlainLookups plain searches.
void ExpectLookups(const UserRoster& roster, std::int64_t lookups);

// Sections 1004 and 1005: logs the start, reads the user file into the roster.
UserRoster ScanUserFile(RunProgress& progress, const RunSettings& settings);

// True when name occurs anywhere in the roster as a run of bytes.
bool RosterContains(const UserRoster& roster, std::string_view name);
// True when name is one whole entry of the roster, byte for byte up to that
// entry's NUL (--whole-names): "ANN" is not held by a roster of "ANNA".
bool RosterHoldsEntry(const UserRoster& roster, std::string_view name);
