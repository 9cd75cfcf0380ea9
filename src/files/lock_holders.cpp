// Who holds the lock that refuses the run: the host lists every lock and
// lease with its holder's process id, device and inode (/proc/locks). A
// sysop told "another run is working on that directory" goes looking for a
// run; so the line says which process holds it, whose it is, and speaks of
// another run only when that process is one.
#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "files/lock_holders.h"
#include "host/host.h"

namespace {

constexpr std::string_view kProgramName = "purvek";

// The process that holds a lock: its user, and whether it runs this
// program (its executable is purvek, or the very file this run executes;
// where the executable cannot be looked at, another user's process for a run
// that is not root, its command name tells). False when the process is gone meanwhile.
bool DescribeProcess(long pid, LockHolding& holder) {
  const std::string process = "/proc/" + std::to_string(pid);
  std::string exe;
  const bool exeKnown = Host().readLink((process + "/exe").c_str(), &exe) == 0;
  FileFacts owner{};
  if (Host().stat(process.c_str(), &owner) != 0) return false;
  if (exeKnown) {
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.size() > kDeleted.size() && exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
      exe.resize(exe.size() - kDeleted.size());
    }
    // A run under a tool that loads the program itself (valgrind) has the
    // tool as its executable, as this run has then: the same executable
    // file as this run's is a run too.
    FileFacts theirs{}, ours{};
    const bool sameExecutable = Host().stat((process + "/exe").c_str(), &theirs) == 0 &&
                                Host().stat("/proc/self/exe", &ours) == 0 && theirs.device == ours.device &&
                                theirs.inode == ours.inode;
    holder.isRun = exe.substr(exe.find_last_of('/') + 1) == kProgramName || sameExecutable;
  } else {
    std::string comm;
    if (Host().readKernelText((process + "/comm").c_str(), &comm) != 0) return false;
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == ' ')) comm.pop_back();
    holder.isRun = comm == kProgramName;
  }
  holder.known = true;
  holder.text = "process " + std::to_string(pid) + " of user " + UserText(owner.owner);
  return true;
}

// "fe:00:10953800": the device's major and minor numbers in hexadecimal,
// then the inode's number.
bool ParsePlace(const std::string& place, unsigned long* major, unsigned long* minor, unsigned long long* inode) {
  char* end = nullptr;
  errno = 0;
  *major = std::strtoul(place.c_str(), &end, 16);
  if (*end != ':') return false;
  *minor = std::strtoul(end + 1, &end, 16);
  if (*end != ':') return false;
  *inode = std::strtoull(end + 1, &end, 10);
  return *end == '\0' && errno == 0;
}

}  // namespace

LockHolding HolderOfLock(int handle, bool leases) {
  LockHolding holder;
  FileFacts info{};
  std::string locks;
  if (Host().fstat(handle, &info) != 0 || Host().readKernelText("/proc/locks", &locks) != 0) return holder;
  std::istringstream lines(locks);
  const long self = static_cast<long>(Host().processId());
  for (std::string line; std::getline(lines, line);) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:131090 0 EOF"; a waiter's line
    // has "->" after the number.
    std::istringstream fields(line);
    std::string number, kind, mode, access, place;
    long pid = 0;
    if (!(fields >> number >> kind) || kind == "->") continue;
    if (!(fields >> mode >> access >> pid >> place)) continue;
    if ((kind == "LEASE") != leases || pid <= 0 || pid == self) continue;
    unsigned long major = 0, minor = 0;
    unsigned long long inode = 0;
    if (!ParsePlace(place, &major, &minor, &inode)) continue;
    if (major != info.deviceMajor || minor != info.deviceMinor || inode != info.inode) continue;
    // A holder that is gone let go of the lock with its end.
    if (DescribeProcess(pid, holder)) return holder;
  }
  return holder;
}

std::string HeldLockReason(int handle) {
  const LockHolding holder = HolderOfLock(handle);
  if (!holder.known) return "another program holds a lock on it";
  if (holder.isRun) return "another run of Purvek/2 (" + holder.text + ") holds a lock on it";
  return holder.text + " holds a lock on it";
}

std::string UserText(UserId user) {
  std::string name;
  return Host().userName(user, &name) ? name : std::to_string(user);
}

std::string GroupText(GroupId group) {
  std::string name;
  return Host().groupName(group, &name) ? name : std::to_string(group);
}

bool RunIsInGroup(GroupId group) {
  if (Host().getegid() == group) return true;
  std::vector<GroupId> groups;
  return Host().getgroups(&groups) == 0 && std::find(groups.begin(), groups.end(), group) != groups.end();
}
