// Opening a file in one of the four modes: the checks in their fixed order,
// the host's open with lower access after a denied one, the lock test, and
// the append position of a log file.
#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "base/failure.h"
#include "files/files_internal.h"
#include "host/host.h"

namespace {

enum class Access { ReadWrite, Write, Read };

// What each mode asks for, in the order the retries go.
std::vector<Access> AccessLevels(FileMode mode) {
  switch (mode) {
    case FileMode::TextRead:
      return {Access::Read};
    case FileMode::TextCreate:
      return {Access::Write};
    case FileMode::TextAppend:
      return {Access::ReadWrite, Access::Write};
    case FileMode::Record:
      return {Access::ReadWrite, Access::Write, Access::Read};
  }
  return {Access::Read};
}

int OpenRefusalCode(Refusal refusal, FileMode mode) {
  const bool read = mode == FileMode::TextRead;
  switch (refusal) {
    case Refusal::MissingDirectory:
      return kPathNotFound;
    case Refusal::TooManyFiles:
      return kTooManyFiles;
    case Refusal::MissingFile:
      return read ? kFileNotFound : kPathNotFound;  // a created file's directory vanished
    case Refusal::AccessDenied:
      return kPathAccessError;
    case Refusal::SharingConflict:
      return read ? kPermissionDenied : mode == FileMode::TextCreate ? kTooManyFiles : kPathAccessError;
    case Refusal::WriteProtected:
      return read ? kPathAccessError : kPermissionDenied;
    case Refusal::DriveNotReady:
      return read ? kPathAccessError : kDiskNotReady;
    case Refusal::Other:
      break;
  }
  return mode == FileMode::TextCreate ? kTooManyFiles : kPathAccessError;
}

struct Opened {
  int handle = -1;
  Access access = Access::Read;
  std::int64_t size = 0;
};

[[noreturn]] void CloseAndRaise(int handle, int code) {
  Host().close(handle);
  Raise(code);
}

// Whether an entry answers to the host path: one that does is only opened,
// never created.
enum class Entry { Present, Absent };
// How the host path was found. Exact: the caller's spelling, tried before
// any name is searched for; when the host does not find it there (or a
// component is no directory, or a link loops) the opening gives up without
// raising, and the name search decides. Searched: the name search's answer.
// Every other refusal is the same whichever spelling found it.
enum class Spelling { Exact, Searched };

// Asks the host, access level by level; raises the mode's code for a refusal.
std::optional<Opened> OpenOnHost(const std::string& hostPath, Entry entry, FileMode mode, Spelling spelling) {
  const bool exists = entry == Entry::Present;
  // The system keeps read-only files read-only itself: root would not. The
  // attributes come from the opened handle, so they are those of the file
  // that is written.
  bool readOnly = false;
  const std::vector<Access> levels = AccessLevels(mode);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const Access access = levels[i];
    const bool lastLevel = i + 1 == levels.size();
    const bool writing = access != Access::Read;
    if (writing && readOnly) {
      NoteReason("it is read-only");
      if (lastLevel) Raise(OpenRefusalCode(Refusal::AccessDenied, mode));
      continue;
    }
    int flags = (access == Access::ReadWrite ? O_RDWR : access == Access::Write ? O_WRONLY : O_RDONLY) | O_NONBLOCK;
    // Never created through a symbolic link: an entry that exists is only
    // opened, so a dangling link creates nothing where it points.
    if (mode != FileMode::TextRead && !exists) flags |= O_CREAT;
    if (mode == FileMode::TextCreate) flags |= O_NOFOLLOW;
    const mode_t bits = mode == FileMode::TextCreate ? 0600 : 0666;
    const int handle = Host().open(hostPath.c_str(), flags, bits);
    if (handle < 0) {
      const int error = errno;
      if (spelling == Spelling::Exact && (error == ENOENT || error == ENOTDIR || error == ELOOP)) return std::nullopt;
      Refusal refusal = RefusalOf(error);
      if (error == ELOOP) refusal = Refusal::Other;
      if (error == ENOENT && exists && mode != FileMode::TextRead) refusal = Refusal::Other;
      if (refusal == Refusal::AccessDenied && !lastLevel) continue;
      Raise(OpenRefusalCode(refusal, mode));
    }
    struct stat info {};
    if (Host().fstat(handle, &info) != 0) CloseAndRaise(handle, OpenRefusalCode(RefusalOf(errno), mode));
    if (!S_ISREG(info.st_mode)) {
      // A directory, a device, a pipe: not a file this system reads or writes.
      NoteReason("it is not a plain file");
      Host().close(handle);
      if (!lastLevel) continue;
      Raise(OpenRefusalCode(Refusal::AccessDenied, mode));
    }
    if (writing && exists && AttributesOfOpenFile(handle, info).readOnly) {
      Host().close(handle);
      readOnly = true;
      NoteReason("it is read-only");
      if (lastLevel) Raise(OpenRefusalCode(Refusal::AccessDenied, mode));
      continue;
    }
    const int conflict = Host().lockConflict(handle, writing);
    if (conflict == 1) NoteReason("another program holds a lock on it");
    if (conflict == 1) CloseAndRaise(handle, OpenRefusalCode(Refusal::SharingConflict, mode));
    if (mode == FileMode::TextCreate && Host().ftruncate(handle, 0) != 0) {
      CloseAndRaise(handle, OpenRefusalCode(RefusalOf(errno), mode));
    }
    return Opened{handle, access, mode == FileMode::TextCreate ? 0 : static_cast<std::int64_t>(info.st_size)};
  }
  Raise(OpenRefusalCode(Refusal::AccessDenied, mode));
}

// The host path of a canonical path spelled exactly as it stands, or empty
// when a component is empty or holds a wildcard. Where every component
// exists in that spelling, the name rules choose exactly these entries.
std::string ExactHostPath(std::string_view canonical) {
  const PathParts parts = SplitCanonical(canonical);
  std::string hostPath = DriveRoot(parts.drive);
  if (hostPath.empty()) return hostPath;
  for (const std::string& component : parts.components) {
    if (component.empty() || HasWildcard(component)) return std::string();
    if (hostPath.back() != '/') hostPath += '/';
    hostPath += component;
  }
  return hostPath;
}

// The exact spelling first, one open and no name search (the log is opened
// for every line); the name search when the host does not find it there.
Opened OpenCanonical(std::string_view canonical, FileMode mode) {
  // A created file gets the letter case of its directory: that needs the
  // directory's names anyway.
  if (mode != FileMode::TextCreate) {
    const std::string exact = ExactHostPath(canonical);
    if (!exact.empty()) {
      if (std::optional<Opened> opened = OpenOnHost(exact, Entry::Present, mode, Spelling::Exact)) return *opened;
    }
  }
  const HostLocation where = LocateOnHost(canonical);
  if (where.directoryMissing) {
    NoteReason("a directory of the path does not exist");
    Raise(OpenRefusalCode(Refusal::MissingDirectory, mode));
  }
  return *OpenOnHost(where.hostPath, where.exists ? Entry::Present : Entry::Absent, mode, Spelling::Searched);
}

// Later lines overwrite a trailing end-of-file mark and only that: they go
// at the first byte of the run of 0x1A that ends the file, or 128 bytes
// before the end when that run is longer, or at the end when the last byte
// is no 0x1A. A 0x1A with other bytes after it (a caller's name the BBS
// logged) stays, and so do the BBS's lines after it. The file is never made
// shorter. Gives the write position.
std::int64_t FindAppendPosition(int handle, Access access, std::int64_t size) {
  if (size == 0) return 0;
  std::int64_t position = size;
  // A file opened for writing only cannot be looked into: the lines go at
  // its end.
  if (access == Access::ReadWrite) {
    constexpr std::int64_t kTail = 128;
    const std::int64_t start = size > kTail ? size - kTail : 0;
    char tail[kTail];
    const ssize_t got = Host().pread(handle, tail, static_cast<std::size_t>(size - start), static_cast<off_t>(start));
    if (got < 0) CloseAndRaise(handle, TransferFailureCode(errno));
    // A file that shrank meanwhile: its bytes beyond what was read are gone.
    ssize_t first = got;
    while (first > 0 && tail[first - 1] == 0x1A) --first;
    position = start + first;
  }
  if (Host().lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) CloseAndRaise(handle, kBadRecordNumber);
  return position;
}

}  // namespace

void OpenFile(std::string_view path, int number, FileMode mode) {
  BeginNote(FileOperation::Open, path);
  CurrentNote().mode = mode;
  if (number > kHighestFileNumber || number < 0) Raise(kBadFileNumber);
  if (path.empty()) Raise(kBadFileNumber);
  const Bytes canonical = CanonicalPath(path);
  CurrentNote().dosPath = canonical;
  if (HasWildcard(LastComponentOf(canonical))) {
    NoteReason("a file name with a wildcard opens nothing");
    Raise(kBadFileName);
  }
  if (number == 0) Raise(kBadFileNumber);
  if (FindOpenFile(number)) Raise(kFileAlreadyOpen);
  // Readers may share a file; a writer shares it with nobody in this system.
  if (PathIsOpen(canonical, !IsWritingMode(mode))) {
    NoteReason("this run has it open already");
    Raise(kFileAlreadyOpen);
  }

  AnnounceFileEvent();
  const Opened opened = OpenCanonical(canonical, mode);
  const std::int64_t appendAt =
      mode == FileMode::TextAppend ? FindAppendPosition(opened.handle, opened.access, opened.size) : 0;

  OpenFileEntry entry;
  entry.number = number;
  entry.mode = mode;
  entry.path = canonical;
  entry.handle = opened.handle;
  entry.appendAt = appendAt;
  entry.lengthBefore = std::max(opened.size, appendAt);
  AddOpenFile(std::move(entry));
}
