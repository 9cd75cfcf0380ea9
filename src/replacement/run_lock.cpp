// One run at a time on a data file: the exclusive lock of its directory,
// taken without waiting and held by the process until it ends. Two runs on
// one tree would otherwise delete each other's copy and backup.
#include <cerrno>

#include "base/failure.h"
#include "files/host_places.h"
#include "files/lock_holders.h"
#include "files/operation_words.h"
#include "files/refusals.h"
#include "files/resolved_directories.h"
#include "host/host.h"
#include "replacement/replacement.h"

namespace {

// The locked directory is the data file's from now on: every later
// operation on the data file, the copy and the backup reaches it through
// the lock's handle.
FilePlace LockedPlace(const Bytes& canonical, const HostLocation& where, int handle) {
  HoldLockedDirectory(canonical, where.hostDirectory, handle);
  return PlaceOfLocation(canonical, where);
}

// The lock, or the errno of its refusal. A holder that the host no longer
// lists let go meanwhile (a run that just ended): the lock is asked for
// again, a few times, rather than blame a process that is gone.
// The holder found is the one named: looked up again, it may be gone.
int TakeLock(int handle, LockHolding& holder) {
  for (int attempt = 0;; ++attempt) {
    if (Host().flock(handle, kLockExclusiveNow) == 0) return 0;
    const int error = errno;
    if (error != EWOULDBLOCK) return error;
    holder = HolderOfLock(handle);
    if (attempt == 4 || holder.known) return error;
  }
}

// Another process holds the lock: the line names it, and speaks of another
// run only when it is one. Closes the handle.
[[noreturn]] void RaiseHeldLock(int handle, const LockHolding& holder, std::string_view path) {
  Host().close(handle);
  FailureContext context = Because(holder.text);
  context.words = !holder.known ? "the directory of {role} {file} is locked by another process; this run changed nothing"
                  : holder.isRun ? "another run is working on the directory of {role} {file} ({reason}); this run changed nothing"
                                 : "the directory of {role} {file} is locked by {reason}, which is not a run of Purvek/2; "
                                   "this run changed nothing";
  context.file = PlaceOfFile(path);
  Raise(kConflictOrProtected, std::move(context));
}

// The path's place is the one found for the lock: the data file is not
// looked for again.
FilePlace LockDirectory(std::string_view path) {
  const Bytes canonical = CanonicalPath(path);
  const HostLocation where = LocateToAct(canonical);
  if (where.directoryMissing) Raise(kPathNotFound, Because("a directory of the path does not exist"));
  ReleaseDirectoryLock();
  const int handle = Host().open(where.hostDirectory.c_str(), kOpenRead | kOpenDirectory, 0);
  if (handle < 0) {
    const int error = errno;
    Raise(DirectoryOpenFailureCode(error), HostRefused(error));
  }
  LockHolding holder;
  const int error = TakeLock(handle, holder);
  if (error != 0) {
    // A file system without these locks cannot say whether another run is
    // there; the run goes on as before the lock existed.
    if (error == EINVAL || error == ENOLCK || error == EOPNOTSUPP) return LockedPlace(canonical, where, handle);
    if (error == EWOULDBLOCK) RaiseHeldLock(handle, holder, path);
    Host().close(handle);
    Raise(kPathAccessError, HostRefused(error));
  }
  return LockedPlace(canonical, where, handle);
}

}  // namespace

FilePlace LockDirectoryOf(std::string_view path) {
  return DuringOperation(kLockDirectoryWords, path, [&] { return LockDirectory(path); });
}
