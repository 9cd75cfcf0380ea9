// One run at a time on a data file: the exclusive lock of its directory,
// taken without waiting and held by the process until it ends. Two runs on
// one tree would otherwise delete each other's copy and backup.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

#include "base/failure.h"
#include "files/files_internal.h"
#include "host/host.h"

namespace {

// The directory's handle: open as long as the lock is held. A test that runs
// the phases in one process again lets go of the lock it took before.
int& LockHandle() {
  static int handle = -1;
  return handle;
}

}  // namespace

namespace {

void LockDirectory(std::string_view path) {
  const HostLocation where = LocateOnHost(CanonicalPath(path));
  if (where.directoryMissing) Raise(kPathNotFound, Because("a directory of the path does not exist"));
  if (LockHandle() >= 0) Host().close(LockHandle());
  LockHandle() = -1;
  const int handle = Host().open(where.hostDirectory.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (handle < 0) {
    const int error = errno;
    Raise(DirectoryOpenFailureCode(error), HostRefused(error));
  }
  if (Host().flock(handle, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    // A file system without these locks cannot say whether another run is
    // there; the run goes on as before the lock existed.
    if (error == EINVAL || error == ENOLCK || error == EOPNOTSUPP) {
      LockHandle() = handle;
      return;
    }
    Host().close(handle);
    if (error == EWOULDBLOCK) Raise(kPermissionDenied, Because("another run is working on that directory"));
    Raise(kPathAccessError, HostRefused(error));
  }
  LockHandle() = handle;
}

}  // namespace

void LockDirectoryOf(std::string_view path) {
  DuringOperation(kLockDirectoryWords, path, [&] { LockDirectory(path); });
}

void ReleaseDirectoryLock() {
  if (LockHandle() >= 0) Host().close(LockHandle());
  LockHandle() = -1;
}
