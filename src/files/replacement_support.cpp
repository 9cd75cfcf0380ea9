// What a safe replacement of a file needs from the file services: who a file
// is (to notice that it changed), the access its copy starts with, flushing
// a file and a directory to the disk, the second name, the replacing rename,
// and deleting a file only while it is still the same file. The traits the
// copy takes over are in traits.cpp.
#include <errno.h>
#include <fcntl.h>

#include <exception>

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

// Flushes and closes a directory's handle.
void FlushDirectoryHandle(int handle) {
  if (Host().fsync(handle) == 0) {
    Host().close(handle);
    return;
  }
  const int error = errno;
  NoteHostError(error);
  Host().close(handle);
  // A directory on a file system that cannot flush one has nothing to lose.
  if (error == EINVAL) return;
  Raise(kPathAccessError);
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

namespace {

int LinkRefusalCode(int error) {
  switch (error) {
    case EEXIST:
      return kFileAlreadyExists;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EXDEV:
      return kRenameAcrossDisks;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    default:
      return kPathAccessError;
  }
}

// The two ends of a link or a replacing rename, checked as RenameFile checks
// them; a target that exists is refused only when asked.
struct TwoNames {
  HostLocation source, target;
};
TwoNames LocateTwoNames(std::string_view path, std::string_view newPath, bool targetMustBeFree) {
  const CanonicalNames canonical = CanonicalNamesOf(path, newPath, "a file name with a wildcard names no file");
  TwoNames names{ExistingFile(canonical.from), LocateOnHost(canonical.to)};
  CheckNewName(names.target, targetMustBeFree);
  return names;
}

}  // namespace

void FlushOpenFile(int number) {
  BeginNoteOfNumber(FileOperation::FlushFile, number);
  OpenFileEntry& entry = OpenFileOrRaise(number);
  if (IsWritingMode(entry.mode)) FlushPendingOutput(entry);
  if (Host().fsync(entry.handle) == 0) return;
  const int error = errno;
  NoteHostError(error);
  Raise(error == ENOSPC || error == EDQUOT ? kDiskFull : kPathAccessError);
}

void WriteOutOpenFile(int number) {
  BeginNoteOfNumber(FileOperation::Write, number);
  OpenFileEntry& entry = OpenFileOrRaise(number);
  if (IsWritingMode(entry.mode)) FlushPendingOutput(entry);
}

bool LinkFile(std::string_view path, std::string_view newPath) {
  BeginNote(FileOperation::Link, path);
  const TwoNames names = LocateTwoNames(path, newPath, true);
  // A second name for a symbolic link would be a link as well: whatever it
  // points at would stand under the new name.
  if (S_ISLNK(names.source.info.st_mode)) {
    NoteReason("it is a symbolic link");
    Raise(kPathAccessError);
  }
  AnnounceFileEvent();
  if (Host().link(names.source.hostPath.c_str(), names.target.hostPath.c_str()) == 0) {
    // The name may have led to another file (a link, a file of someone
    // else's) by the moment it was linked: that second name goes again.
    struct stat linked {};
    const bool known = Host().lstat(names.target.hostPath.c_str(), &linked) == 0;
    if (known && linked.st_dev == names.source.info.st_dev && linked.st_ino == names.source.info.st_ino) return true;
    if (known) Host().unlink(names.target.hostPath.c_str());
    NoteReason("another file took its name while it was linked");
    Raise(kPathAccessError);
  }
  const int error = errno;
  // FAT, some network mounts, a file at its link limit: no second name.
  // (ENOTSUP is EOPNOTSUPP on Linux.)
  if (error == EPERM || error == EOPNOTSUPP || error == EMLINK) return false;
  NoteHostError(error);
  Raise(LinkRefusalCode(error));
}

void ReplaceFile(std::string_view path, std::string_view targetPath) {
  BeginNote(FileOperation::Rename, path);
  const TwoNames names = LocateTwoNames(path, targetPath, false);
  AnnounceFileEvent();
  if (Host().renameOver(names.source.hostPath.c_str(), names.target.hostPath.c_str()) == 0) return;
  const int error = errno;
  NoteHostError(error);
  Raise(error == EISDIR || error == ENOTEMPTY || error == EEXIST ? kFileAlreadyExists : LinkRefusalCode(error));
}

bool DiscardOwnFile(std::string_view path, const FileIdentity& identity) {
  try {
    BeginNote(FileOperation::Delete, path);
    const Bytes canonical = CanonicalPath(path);
    CurrentNote().dosPath = canonical;
    if (!identity.known || HasWildcard(LastComponentOf(canonical))) return false;
    for (int number = 1; number <= kHighestFileNumber; ++number) {
      const OpenFileEntry* entry = FindOpenFile(number);
      if (entry && SamePath(entry->path, canonical)) DropOpenFile(number);
    }
    const HostLocation where = LocateOnHost(canonical);
    // Another file of that name (another run's, or put there since) stays.
    if (where.directoryMissing || !where.exists || where.info.st_dev != identity.device ||
        where.info.st_ino != identity.inode) {
      return false;
    }
    AnnounceFileEvent();
    if (Host().unlink(where.hostPath.c_str()) == 0) return true;
    NoteHostError(errno);
    return false;
  } catch (const Failure&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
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
  FlushDirectoryHandle(handle);
}
