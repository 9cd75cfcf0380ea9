// The names of a safe replacement: the second name (a hard link), the
// rename that replaces, the directory's flush, and deleting a file only
// while it is still the same file.
#include <cerrno>

#include <exception>

#include "base/failure.h"
#include "files/host_places.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "files/refusals.h"
#include "host/host.h"
#include "replacement/replacement.h"

namespace {

// Flushes and closes a directory's handle.
void FlushDirectoryHandle(int handle) {
  if (Host().fsync(handle) == 0) {
    Host().close(handle);
    return;
  }
  const int error = errno;
  Host().close(handle);
  // A directory on a file system that cannot flush one has nothing to lose.
  if (error == EINVAL) return;
  Raise(kPathAccessError, HostRefused(error));
}

}  // namespace

namespace {

// The two ends of a link or a replacing rename, checked as RenameFile checks
// them; a target that exists is refused only when asked.
struct TwoNames {
  HostLocation source, target;
};
constexpr const char* kWildcardNamesNoFile = "a file name with a wildcard names no file";
TwoNames LocateTwoNames(std::string_view path, std::string_view newPath, bool targetMustBeFree) {
  const CanonicalNames canonical = CanonicalNamesOf(path, newPath, kWildcardNamesNoFile);
  TwoNames names{ExistingFile(canonical.from), LocateToAct(canonical.to)};
  CheckNewName(names.target, targetMustBeFree);
  return names;
}
TwoNames LocateTwoNames(const FilePlace& place, const FilePlace& newPlace, bool targetMustBeFree) {
  CheckTwoPlaces(place, newPlace, kWildcardNamesNoFile);
  TwoNames names{ExistingAt(place), LocateAt(newPlace)};
  CheckNewName(names.target, targetMustBeFree);
  return names;
}

}  // namespace

namespace {

bool LinkNames(const TwoNames& names) {
  // A second name for a symbolic link would be a link as well: whatever it
  // points at would stand under the new name.
  if (names.source.info.kind == FileKind::SymbolicLink) Raise(kPathAccessError, Because("it is a symbolic link"));
  AnnounceFileEvent();
  if (Host().link(names.source.hostPath.c_str(), names.target.hostPath.c_str()) == 0) {
    // The name may have led to another file (a link, a file of someone
    // else's) by the moment it was linked: that second name goes again.
    FileFacts linked{};
    const bool known = Host().lstat(names.target.hostPath.c_str(), &linked) == 0;
    if (known && linked.device == names.source.info.device && linked.inode == names.source.info.inode) {
      return true;
    }
    if (known) Host().unlink(names.target.hostPath.c_str());
    Raise(kPathAccessError, Because("another file took its name while it was linked"));
  }
  const int error = errno;
  // FAT, some network mounts, a file at its link limit: no second name.
  // (ENOTSUP is EOPNOTSUPP on Linux.)
  if (error == EPERM || error == EOPNOTSUPP || error == EMLINK) return false;
  Raise(LinkFailureCode(error), HostRefused(error));
}

void ReplaceNames(const TwoNames& names) {
  AnnounceFileEvent();
  if (Host().renameOver(names.source.hostPath.c_str(), names.target.hostPath.c_str()) == 0) return;
  const int error = errno;
  Raise(ReplaceFailureCode(error), HostRefused(error));
}

// Closes this run's entries of the canonical path, then deletes the file
// that locate finds there when it is still the file of identity.
template <class Locate>
bool DiscardIdentified(const Bytes& canonical, const FileIdentity& identity, Locate&& locate) {
  try {
    if (!identity.known || HasWildcard(LastComponentOf(canonical))) return false;
    for (int number = 1; number <= kHighestFileNumber; ++number) {
      const OpenFileEntry* entry = FindOpenFile(number);
      if (entry && SamePath(entry->path, canonical)) DropOpenFile(number);
    }
    const HostLocation where = locate();
    // Another file of that name (another run's, or put there since) stays.
    if (where.directoryMissing || !where.exists || where.info.device != identity.device ||
        where.info.inode != identity.inode) {
      return false;
    }
    AnnounceFileEvent();
    return Host().unlink(where.hostPath.c_str()) == 0;
  } catch (const Failure&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

void FlushDirectoryAt(const HostLocation& where) {
  if (where.directoryMissing) Raise(kPathNotFound, Because("a directory of the path does not exist"));
  const int handle = Host().open(where.hostDirectory.c_str(), kOpenRead | kOpenDirectory, 0);
  if (handle < 0) Raise(kPathAccessError, HostRefused(errno));
  FlushDirectoryHandle(handle);
}

}  // namespace

bool LinkFile(std::string_view path, std::string_view newPath) {
  return DuringOperationOfTwo(kLinkWords, path, newPath, [&] { return LinkNames(LocateTwoNames(path, newPath, true)); });
}

bool LinkFile(const FilePlace& place, const FilePlace& newPlace) {
  return DuringOperationOfTwo(kLinkWords, place.dosPath, newPlace.dosPath,
                              [&] { return LinkNames(LocateTwoNames(place, newPlace, true)); });
}

void ReplaceFile(std::string_view path, std::string_view targetPath) {
  DuringOperationOfTwo(kRenameWords, path, targetPath, [&] { ReplaceNames(LocateTwoNames(path, targetPath, false)); });
}

void ReplaceFile(const FilePlace& place, const FilePlace& targetPlace) {
  DuringOperationOfTwo(kRenameWords, place.dosPath, targetPlace.dosPath,
                       [&] { ReplaceNames(LocateTwoNames(place, targetPlace, false)); });
}

bool DiscardOwnFile(std::string_view path, const FileIdentity& identity) {
  Bytes canonical;
  try {
    canonical = CanonicalPath(path);
  } catch (const Failure&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
  return DiscardIdentified(canonical, identity, [&] { return LocateToAct(canonical); });
}

bool DiscardOwnFile(const FilePlace& place, const FileIdentity& identity) {
  return DiscardIdentified(place.dosPath, identity, [&] { return LocateAt(place); });
}

void FlushDirectoryOf(std::string_view path) {
  DuringOperation(kFlushDirectoryWords, path, [&] { FlushDirectoryAt(LocateToAct(CanonicalPath(path))); });
}

void FlushDirectoryOf(const FilePlace& place) {
  // The directory's own handle is all it needs: the file is not looked at.
  DuringOperation(kFlushDirectoryWords, place.dosPath, [&] {
    if (!PlaceIsResolved(place)) {
      FlushDirectoryAt(LocateAt(place));
      return;
    }
    HostLocation where;
    where.hostDirectory = place.hostDirectory;
    FlushDirectoryAt(where);
  });
}
