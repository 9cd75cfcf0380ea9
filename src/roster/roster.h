// The user roster: the names of USER.BBS, each with its NUL, in file order.
#pragma once

#include <memory>
#include <string_view>

#include "platform/bytes.h"

struct RunContext;
struct RosterIndex;

struct UserRoster {
  Bytes names;  // every name entry with its terminating NUL, at most 32,767 bytes
  // Substring index over names, built once the scan is complete.
  std::shared_ptr<const RosterIndex> index;
};

// Sections 1004 and 1005: logs the start, reads the user file into the roster.
UserRoster ScanUserFile(RunContext& context);

// True when name occurs anywhere in the roster as a run of bytes.
bool RosterContains(const UserRoster& roster, std::string_view name);

// Builds the index that makes RosterContains independent of the roster's size.
void IndexRoster(UserRoster& roster);
