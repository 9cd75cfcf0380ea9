// The user roster: the names of USER.BBS, each with its NUL, in file order.
#pragma once

#include <memory>
#include <string_view>

#include "base/bytes.h"

struct RunLog;
struct RunProgress;
struct RunSettings;
struct RosterIndex;

// Made once from the whole byte string of the scan and never changed, so the
// substring index made from it at the same moment always answers for exactly
// these bytes. The index keeps no copy of them.
struct UserRoster {
  UserRoster() = default;  // the empty roster, which holds no name at all
  explicit UserRoster(Bytes names);

  // Every name entry with its terminating NUL, at most 32,767 bytes.
  const Bytes& Names() const { return names_; }
  friend bool RosterContains(const UserRoster& roster, std::string_view name);

 private:
  Bytes names_;
  // Null only when there was no memory for it: the plain search answers then.
  std::shared_ptr<const RosterIndex> index_;
};

// Sections 1004 and 1005: logs the start, reads the user file into the roster.
UserRoster ScanUserFile(RunProgress& progress, const RunSettings& settings);

// True when name occurs anywhere in the roster as a run of bytes.
bool RosterContains(const UserRoster& roster, std::string_view name);
