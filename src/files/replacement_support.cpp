// What a safe replacement of a file needs from the file services: who a file
// is (to notice that it changed), the access its copy starts with and the
// traits it hands on to it, and flushing a file and a directory to the disk.
#include <errno.h>
#include <fcntl.h>

#include "base/failure.h"
#include "files/files_internal.h"
#include "host/host.h"

namespace {

FileIdentity IdentityOf(const struct stat& info) {
  FileIdentity identity;
  identity.known = true;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modifiedNanoseconds =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return identity;
}

// The host path of an existing file, or 53 / 76.
HostLocation ExistingFile(std::string_view path) {
  const HostLocation where = LocateOnHost(CanonicalPath(path));
  if (where.directoryMissing || !where.exists) {
    NoteReason(where.directoryMissing ? "a directory of the path does not exist" : "no such file");
    Raise(where.directoryMissing ? kPathNotFound : kFileNotFound);
  }
  return where;
}

void FlushHandle(int handle, bool fullDiskCounts) {
  if (Host().fsync(handle) == 0) {
    Host().close(handle);
    return;
  }
  const int error = errno;
  NoteHostError(error);
  Host().close(handle);
  // A directory on a file system that cannot flush one has nothing to lose.
  if (!fullDiskCounts && error == EINVAL) return;
  Raise(fullDiskCounts && (error == ENOSPC || error == EDQUOT) ? kDiskFull : kPathAccessError);
}

}  // namespace

FileIdentity IdentityOfOpenFile(int number) {
  BeginNoteOfNumber(FileOperation::Identity, number);
  const OpenFileEntry& entry = OpenFileOrRaise(number);
  struct stat info {};
  if (Host().fstat(entry.handle, &info) != 0) {
    NoteHostError(errno);
    Raise(kPathAccessError);
  }
  return IdentityOf(info);
}

FileIdentity IdentityOfPath(std::string_view path) {
  BeginNote(FileOperation::Identity, path);
  const HostLocation where = LocateOnHost(CanonicalPath(path));
  struct stat info {};
  if (where.directoryMissing || !where.exists || Host().stat(where.hostPath.c_str(), &info) != 0) return {};
  return IdentityOf(info);
}

void LimitCopyAccess(int number, int modelNumber) {
  BeginNoteOfNumber(FileOperation::LimitAccess, number);
  const OpenFileEntry& entry = OpenFileOrRaise(number);
  const OpenFileEntry& model = OpenFileOrRaise(modelNumber);
  // From the data file's handle: no name, so no link or swapped entry, can
  // lend the copy a wider access than the file it holds.
  struct stat info {};
  if (Host().fstat(model.handle, &info) != 0) {
    NoteHostError(errno);
    Raise(kPathAccessError);
  }
  // Readable by no one the data file keeps out, and always writable by its
  // owner: a copy that stays behind can be deleted by the next run.
  if (Host().fchmod(entry.handle, (info.st_mode & 0777) | 0600) != 0) {
    NoteHostError(errno);
    Raise(kPathAccessError);
  }
}

void AdoptFileTraits(std::string_view path, std::string_view modelPath) {
  BeginNote(FileOperation::Traits, path);
  const HostLocation copy = ExistingFile(path);
  CurrentNote().dosPath = CanonicalPath(path);
  const HostLocation model = ExistingFile(modelPath);
  struct stat info {};
  if (Host().stat(model.hostPath.c_str(), &info) != 0) {
    NoteHostError(errno);
    Raise(kPathAccessError);
  }
  AnnounceFileEvent();
  // Read access is enough to change the traits; a symbolic link is not
  // followed, so nothing outside the copy changes.
  const int handle = Host().open(copy.hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW, 0);
  if (handle < 0) {
    NoteHostError(errno);
    Raise(kPathAccessError);
  }
  auto fail = [handle] {
    NoteHostError(errno);
    Host().close(handle);
    Raise(kPathAccessError);
  };
  // The owner first: a change of owner may clear set-id bits again. The
  // permission bits last: without the owner's write bit an ordinary user
  // may no longer set the attribute.
  if (Host().fchown(handle, info.st_uid, info.st_gid) != 0 && errno != EPERM) fail();
  char value[256];
  const ssize_t length = Host().getxattr(model.hostPath.c_str(), "user.DOSATTRIB", value, sizeof value);
  if (length >= 0 && Host().fsetxattr(handle, "user.DOSATTRIB", value, static_cast<std::size_t>(length), 0) != 0 &&
      errno != ENOTSUP) {
    fail();
  }
  if (Host().fchmod(handle, info.st_mode & 07777) != 0) fail();
  // The traits reach the disk before the copy takes the data file's name.
  FlushHandle(handle, true);
}

void FlushFileToDisk(std::string_view path) {
  BeginNote(FileOperation::FlushFile, path);
  const HostLocation where = ExistingFile(path);
  AnnounceFileEvent();
  const int handle = Host().open(where.hostPath.c_str(), O_RDONLY | O_NONBLOCK, 0);
  if (handle < 0) {
    NoteHostError(errno);
    Raise(kPathAccessError);
  }
  FlushHandle(handle, true);
}

void FlushDirectoryOf(std::string_view path) {
  BeginNote(FileOperation::FlushDirectory, path);
  const HostLocation where = LocateOnHost(CanonicalPath(path));
  if (where.directoryMissing) {
    NoteReason("a directory of the path does not exist");
    Raise(kPathNotFound);
  }
  const int handle = Host().open(where.hostDirectory.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (handle < 0) {
    NoteHostError(errno);
    Raise(kPathAccessError);
  }
  FlushHandle(handle, false);
}
