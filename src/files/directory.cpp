// The directory operations: the search that every phase uses as its
// existence test, deleting and renaming. They see plain files only; hidden
// and system files and directories are never found. The search follows a
// symbolic link (a link to a plain file counts as that file); deleting and
// renaming then refuse it.
#include <cerrno>

#include <exception>

#include "base/failure.h"
#include "files/host_places.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "files/refusals.h"
#include "host/host.h"

namespace {

struct PlainFile {
  HostMatch match;
  Bytes canonical;
  FileFacts info{};
};

// A plain file that the search sees: not hidden, not system; a link counts
// as what it points at (info).
bool IsSearchedFile(const HostMatch& candidate, FileFacts& info) {
  if (Host().stat(candidate.hostPath.c_str(), &info) != 0 || info.kind != FileKind::Regular) return false;
  const DosAttributes attributes = AttributesOfHostFile(candidate.hostPath, info);
  return !attributes.hidden && !attributes.system;
}

// The plain file found at a place, as the search finds it, or none.
std::vector<PlainFile> PlainFileAt(const FilePlace& place, const HostLocation& file) {
  std::vector<PlainFile> found;
  if (file.directoryMissing || !file.exists) return found;
  PlainFile plain{{file.hostName, file.hostPath}, place.dosPath, {}};
  if (IsSearchedFile(plain.match, plain.info)) found.push_back(std::move(plain));
  return found;
}

// The plain files a canonical pattern matches, in the order of the search.
// Any trouble on the way (a missing directory, an unreadable one) simply
// finds nothing.
std::vector<PlainFile> PlainFilesMatching(const Bytes& canonical) {
  std::vector<PlainFile> found;
  Bytes pattern = LastComponentOf(canonical);
  const Bytes directoryPart = DirectoryPartOf(canonical);
  std::vector<HostMatch> candidates;
  if (pattern.empty() || HasWildcard(pattern)) {
    if (pattern.empty()) pattern = "*.*";
    const HostLocation directory = LocateToAct(directoryPart);
    if (directory.directoryMissing || !directory.exists) return found;
    candidates = MatchInDirectory(directory.hostPath, pattern);
  } else {
    const HostLocation file = LocateToAct(canonical);
    if (file.directoryMissing || !file.exists) return found;
    candidates.push_back({file.hostName, file.hostPath});
  }
  for (HostMatch& candidate : candidates) {
    FileFacts info{};
    if (!IsSearchedFile(candidate, info)) continue;
    Bytes name = HasWildcard(pattern) ? JoinBytes(directoryPart, FoldUpper(candidate.name)) : canonical;
    found.push_back({std::move(candidate), std::move(name), info});
  }
  return found;
}

}  // namespace

Bytes SearchDirectory(std::string_view pattern) {
  return DuringOperation(kSearchWords, pattern, [&] {
    const std::vector<PlainFile> found = PlainFilesMatching(CanonicalPath(pattern));
    return found.empty() ? Bytes() : Bytes(found.front().match.name);
  });
}

FilePlace FindPlace(std::string_view path, bool* plainFile) {
  return DuringOperation(kSearchWords, path, [&] {
    const Bytes canonical = CanonicalPath(path);
    const Bytes last = LastComponentOf(canonical);
    if (last.empty() || HasWildcard(last)) {
      *plainFile = !PlainFilesMatching(canonical).empty();
      return FilePlace{canonical, {}, {}};
    }
    const HostLocation where = LocateToAct(canonical);
    const FilePlace place = PlaceOfLocation(canonical, where);
    *plainFile = !PlainFileAt(place, where).empty();
    return place;
  });
}

namespace {

void DeleteFoundFile(const PlainFile& file) {
  if (PathIsOpen(file.canonical)) RaiseOnFile(kFileAlreadyOpen, Because("this run has it open"), file.canonical);
  // The search found what a link points at; the deletion never acts on a
  // symbolic link, not even on the link itself.
  FileFacts entry{};
  if (Host().lstat(file.match.hostPath.c_str(), &entry) == 0 && entry.kind == FileKind::SymbolicLink) {
    RaiseOnFile(kPathAccessError, Because("it is a symbolic link"), file.canonical);
  }
  // Root may delete anything: the system keeps read-only files itself.
  if (AttributesOfHostFile(file.match.hostPath, file.info).readOnly) {
    RaiseOnFile(kPathAccessError, Because("it is read-only"), file.canonical);
  }
  AnnounceFileEvent();
  if (Host().unlink(file.match.hostPath.c_str()) != 0) {
    const int error = errno;
    RaiseOnFile(DeleteFailureCode(error), HostRefused(error), file.canonical);
  }
}

}  // namespace

void DeleteFiles(std::string_view pattern) {
  DuringOperation(kDeleteWords, pattern, [&] {
    const std::vector<PlainFile> found = PlainFilesMatching(CanonicalPath(pattern));
    if (found.empty()) Raise(kFileNotFound, Because("no such file"));
    for (const PlainFile& file : found) DeleteFoundFile(file);
  });
}

void DeleteFile(const FilePlace& place) {
  DuringOperation(kDeleteWords, place.dosPath, [&] {
    const std::vector<PlainFile> found = PlainFileAt(place, LocateAt(place));
    if (found.empty()) Raise(kFileNotFound, Because("no such file"));
    DeleteFoundFile(found.front());
  });
}

bool DiscardFile(std::string_view path) {
  try {
    const Bytes canonical = CanonicalPath(path);
    if (HasWildcard(LastComponentOf(canonical))) return false;
    for (int number = 1; number <= kHighestFileNumber; ++number) {
      const OpenFileEntry* entry = FindOpenFile(number);
      if (entry && SamePath(entry->path, canonical)) DropOpenFile(number);
    }
    DeleteFiles(canonical);
    return true;
  } catch (const Failure&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

CanonicalNames CanonicalNamesOf(std::string_view path, std::string_view newPath, const char* wildcardReason) {
  CanonicalNames names;
  names.from = CanonicalPath(path);
  names.to = CanonicalPath(newPath);
  if (HasWildcard(LastComponentOf(names.from)) || HasWildcard(LastComponentOf(names.to))) {
    Raise(kBadFileName, Because(wildcardReason));
  }
  // Two letters are two drives, even where both lie on one host file system.
  if (names.from[0] != names.to[0]) Raise(kRenameAcrossDisks, Because("the names lie on two drives"));
  return names;
}

void CheckNewName(const HostLocation& target, bool mustBeFree) {
  if (target.directoryMissing) Raise(kPathNotFound, Because("a directory of the new name does not exist"));
  if (mustBeFree && target.exists) Raise(kFileAlreadyExists, Because("the new name is taken"));
}

HostLocation LocateToAct(std::string_view canonical) {
  HostLocation where = LocateOnHost(canonical);
  if (!where.refusedLink.empty()) Raise(kPathAccessError, Because(where.refusedLink));
  return where;
}

HostLocation ExistingFile(std::string_view canonical) {
  const HostLocation where = LocateToAct(canonical);
  if (where.directoryMissing) Raise(kPathNotFound, Because("a directory of the path does not exist"));
  if (!where.exists) Raise(kFileNotFound, Because("no such file"));
  return where;
}

namespace {

constexpr const char* kWildcardRenames = "a file name with a wildcard renames nothing";

// The source first, then the target, in the order of their refusals.
template <class LocateTarget>
void RenameLocated(const HostLocation& source, LocateTarget&& locateTarget) {
  // LocateOnHost looked with lstat: a link is refused as denied access.
  if (source.info.kind == FileKind::SymbolicLink) Raise(kFileAlreadyExists, Because("it is a symbolic link"));
  const HostLocation target = locateTarget();
  // Also a name that differs only in case is taken: two such names never
  // stand side by side.
  CheckNewName(target, true);
  AnnounceFileEvent();
  if (Host().renameNoReplace(source.hostPath.c_str(), target.hostPath.c_str()) != 0) {
    const int error = errno;
    Raise(RenameFailureCode(error), HostRefused(error));
  }
}

}  // namespace

void RenameFile(std::string_view oldPath, std::string_view newPath) {
  DuringOperationOfTwo(kRenameWords, oldPath, newPath, [&] {
    const CanonicalNames names = CanonicalNamesOf(oldPath, newPath, kWildcardRenames);
    const HostLocation source = ExistingFile(names.from);
    RenameLocated(source, [&] { return LocateToAct(names.to); });
  });
}

void RenameFile(const FilePlace& place, const FilePlace& newPlace) {
  DuringOperationOfTwo(kRenameWords, place.dosPath, newPlace.dosPath, [&] {
    CheckTwoPlaces(place, newPlace, kWildcardRenames);
    const HostLocation source = ExistingAt(place);
    RenameLocated(source, [&] { return LocateAt(newPlace); });
  });
}
