// Fault injection for the file services: each helper wraps one entry of the
// host table (restore it with HostGuard), so that a test sees the system
// meet a full disk, a refused rename, a failing read, no free descriptors,
// or a lock another process holds.
#pragma once

#include <errno.h>

#include <memory>
#include <string>
#include <vector>

#include "support/temp_tree.h"

// Writes to descriptors above 2 succeed `goodWrites` times; from then on
// each one fails with `error`, or, when shortBy > 0, takes shortBy bytes
// fewer than it was handed (a disk that fills in the middle of a write).
void FailWritesAfter(int goodWrites, int error, std::size_t shortBy = 0);
// Every read and pread fails with error.
void FailReads(int error);
// Every open fails with error.
void FailOpens(int error);
// Every close fails with error after closing the descriptor for real.
void FailCloses(int error);
// Every rename fails with error.
void RefuseRenames(int error);
// Every link fails with error (EPERM: a file system that allows no second
// name, so the replacement falls back to two renames).
void RefuseLinks(int error = EPERM);
// The first rename goes through, the second is refused with `error`: the
// data file is the backup already and the copy waits under its own name.
void RefuseSecondRename(int error);
// How many writes and reads reached the host since the counters were set
// up (CountTransfers wraps write, read and lseek).
struct TransferCounts {
  int writes = 0, reads = 0, seeks = 0, preads = 0;
  std::size_t bytesWritten = 0;
};
std::shared_ptr<TransferCounts> CountTransfers();

// Another process that holds a lock on a host file until the holder goes
// out of scope: flock shared or exclusive, or an fcntl read or write lock
// over the whole file.
enum class LockKind { FlockShared, FlockExclusive, FcntlRead, FcntlWrite };
struct LockHolder {
  LockHolder(const std::string& hostPath, LockKind kind);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool holding = false;
  // The process that holds the lock.
  int Pid() const { return child; }

 private:
  int child = -1;
  int release = -1;  // our end of the pipe the child waits on
};

bool RunningAsRoot();

// Whether the host gives this process leases on files in the directory (a
// write lease on a fresh file is tried and let go): where it does not, the
// runs cannot keep programs that take no lock out of their last look.
bool HostGivesLeasesIn(const std::string& directory);

// A real small disk: a tmpfs of `kilobytes` mounted on a scratch directory
// (root only); mounted tells whether it worked.
struct SmallDisk {
  explicit SmallDisk(int kilobytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  TempTree directory;
  bool mounted = false;
};

// The access an open asked the host for, and a host that denies some.
enum class HostAccess { Read, Write, ReadWrite };
// Every open is recorded; those asking for an access in `denied` fail
// with EACCES.
std::shared_ptr<std::vector<HostAccess>> DenyAccess(std::vector<HostAccess> denied);

void SetPermissions(const std::string& hostPath, unsigned mode);
void MakeSymlink(const std::string& target, const std::string& link);
void RemoveHostFile(const std::string& hostPath);

// Changes the working directory for its lifetime.
struct WorkingDirectory {
  explicit WorkingDirectory(const std::string& path);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::string saved;
};
