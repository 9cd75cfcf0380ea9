// Who holds a file and who the run is: the holder of a lock or a lease
// that refuses the run, a user's name, the run's groups.
#pragma once

#include <string>

#include "host/file_facts.h"

// Who holds a lock (or, with leases, a lease) on the open file that refuses
// the run: "process 1234 of user bbs", and whether that process is a run of
// this program; known = false where the host does not tell.
struct LockHolding {
  bool known = false;
  bool isRun = false;
  std::string text;
};
LockHolding HolderOfLock(int handle, bool leases = false);
// The reason of a file lock that refuses the run, naming its holder.
std::string HeldLockReason(int handle);

// A user's or a group's name, or its number where the host knows no name.
std::string UserText(UserId user);
std::string GroupText(GroupId group);
// The run's effective group is group, or one of its supplementary groups is.
bool RunIsInGroup(GroupId group);
