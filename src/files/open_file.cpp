// Opening a file in one of the four modes: the checks in their fixed order,
// the host's open with lower access after a denied one, the lock test, and
// the append position of a log file.
#include <cerrno>

#include <algorithm>
#include <optional>
#include <vector>

#include "base/failure.h"
#include "files/host_places.h"
#include "files/kernel_views.h"
#include "files/lock_holders.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "files/refusals.h"
#include "files/resolved_directories.h"
#include "host/host.h"

namespace {

enum class Access { ReadWrite, Write, Read };

// What an opening asks for: the mode, and whether it asks for reading alone
// (a record file that the system never writes).
struct Request {
  FileMode mode = FileMode::TextRead;
  bool readOnly = false;
  bool Reads() const { return readOnly || mode == FileMode::TextRead; }
  // Only the modes that write create a missing file.
  bool Creates() const { return !Reads(); }
};

// What each mode asks for, in the order the retries go.
std::vector<Access> AccessLevels(const Request& request) {
  if (request.readOnly) return {Access::Read};
  switch (request.mode) {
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

int OpenRefusalCode(Refusal refusal, const Request& request) {
  return OpenFailureCode(refusal, request.mode, request.Reads());
}

struct Opened {
  int handle = -1;
  Access access = Access::Read;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::string hostPath;       // where it was opened
};

// What the second look of a file that was read needs to know that nothing
// was written since (see OpenFileEntry).
void NoteTimesAtOpening(OpenFileEntry& entry, const Opened& opened) {
  std::int64_t now = 0, tick = 0;
  Host().fileTimeClock(&now, &tick);
  entry.openedSize = opened.size;
  entry.openedModified = opened.modified;
  entry.writesShowInTimes = tick > 0 && now - opened.modified > 2 * tick;
}

[[noreturn]] void CloseAndRaise(int handle, int code, FailureContext context) {
  Host().close(handle);
  Raise(code, std::move(context));
}

// The host's refusal of an opening, with the mode's code for it.
[[noreturn]] void RaiseRefusal(int error, const Request& request) {
  Raise(OpenRefusalCode(RefusalOf(error), request), HostRefused(error));
}

// A symbolic link at the last component is never followed, by any opening:
// the link is refused as denied access, whatever it points at.
[[noreturn]] void RefuseLink(const Request& request) {
  Raise(OpenRefusalCode(Refusal::AccessDenied, request), Because("it is a symbolic link"));
}

// Every opening: never through a symbolic link at the last component, never
// blocking on a pipe, never taking a terminal as the controlling one.
constexpr int kOpenFlags = kOpenNoFollow | kOpenNoWait | kOpenNoTerminal;

// A file with other names (hard links) is never appended to: on a host
// where anyone may link to a file of root's, such a name could lead a run's
// lines into it.
[[noreturn]] void RefuseSecondNames(const Request& request, const FileFacts& info) {
  Raise(OpenRefusalCode(Refusal::AccessDenied, request),
        Because("it has " + std::to_string(info.links) + " names (hard links), and a file with other names is never written"));
}

// Who holds the lease that held the opening, by the entry's identity.
std::string HeldLeaseReason(const std::string& hostPath) {
  const int handle = Host().open(hostPath.c_str(), kOpenPlaceOnly | kOpenNoFollow, 0);
  LockHolding holder;
  if (handle >= 0) {
    holder = HolderOfLock(handle, true);
    Host().close(handle);
  }
  if (!holder.known) return "another program holds a lease on it";
  return "another program holds a lease on it (" + holder.text + ")";
}

bool SameInode(const FileFacts& a, const FileFacts& b) { return a.device == b.device && a.inode == b.inode; }

// A file this opening created (kOpenNew: nobody else's) whose opening then
// failed goes again, unless its name meanwhile leads to another file.
[[noreturn]] void DiscardCreatedAndRaise(int handle, const std::string& hostPath, int code, FailureContext context) {
  FileFacts created{}, named{};
  const bool known = Host().fstat(handle, &created) == 0;
  Host().close(handle);
  if (!known || (Host().lstat(hostPath.c_str(), &named) == 0 && SameInode(created, named))) {
    Host().unlink(hostPath.c_str());
  }
  Raise(code, std::move(context));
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

// A log that a run creates must stay open to the BBS. One that a run as
// root creates belongs to its directory's owner and group. One that another
// user's run creates (a sysop's) gets its directory's group where that user
// is in it, and, in a directory that group may write, group read and write
// whatever the umask, so that the BBS of that group can still append to it.
// The line matters more than the owner: a refusal leaves the log as it was
// created.
void KeepNewLogOpenToTheBbs(int handle, const FileFacts& log, const std::string& hostDirectory) {
  FileFacts directory{};
  if (Host().stat(hostDirectory.c_str(), &directory) != 0) return;
  if (Host().geteuid() == 0) {
    Host().fchown(handle, directory.owner, directory.group);
    return;
  }
  if (log.group != directory.group) {
    if (!RunIsInGroup(directory.group)) return;
    if (Host().fchown(handle, static_cast<UserId>(-1), directory.group) != 0) return;
  }
  if ((directory.permissions & kGroupWrite) == 0) return;
  Host().fchmod(handle, (log.permissions & kAccessBits) | kGroupRead | kGroupWrite);
}

// Asks the host, access level by level; raises the mode's code for a
// refusal. Gives nothing when the exact spelling found no entry (the name
// search decides), or when a file to be created appeared meanwhile.
std::optional<Opened> OpenOnHost(const std::string& hostPath, const std::string& hostDirectory, Entry entry,
                                 const Request& request, Spelling spelling) {
  const bool exists = entry == Entry::Present;
  const FileMode mode = request.mode;
  const std::vector<Access> levels = AccessLevels(request);
  // An entry is looked at before it is opened for writing: a device, a pipe
  // or a directory is never opened for writing, not even for a moment.
  FileFacts seen{};
  const bool looked = exists && levels.front() != Access::Read;
  if (looked) {
    if (Host().lstat(hostPath.c_str(), &seen) != 0) {
      const int error = errno;
      // Gone since the name search found it: the search looks again.
      if (error == ENOENT) return std::nullopt;
      if (spelling == Spelling::Exact && (error == ENOTDIR || error == ELOOP)) return std::nullopt;
      RaiseRefusal(error, request);
    }
    if (seen.kind == FileKind::SymbolicLink) RefuseLink(request);
    if (seen.kind != FileKind::Regular) Raise(OpenRefusalCode(Refusal::AccessDenied, request), Because("it is not a plain file"));
    if (mode == FileMode::TextAppend && seen.links > 1) RefuseSecondNames(request, seen);
  }
  // The system keeps read-only files read-only itself: root would not. The
  // attributes come from the opened handle, so they are those of the file
  // that is written.
  bool readOnly = false;
  // Why the last access level was refused: a level that is refused gives
  // the next one a try, and the last refusal is the one that counts.
  FailureContext why;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const Access access = levels[i];
    const bool lastLevel = i + 1 == levels.size();
    const bool writing = access != Access::Read;
    if (writing && readOnly) {
      why = Because("it is read-only");
      if (lastLevel) Raise(OpenRefusalCode(Refusal::AccessDenied, request), std::move(why));
      continue;
    }
    int flags = (access == Access::ReadWrite ? kOpenReadWrite : access == Access::Write ? kOpenWrite : kOpenRead) | kOpenFlags;
    // A missing file is created as a new one: never through a dangling link,
    // never an entry that appeared since it was looked for.
    const bool creating = request.Creates() && !exists;
    if (creating) flags |= kOpenCreate | kOpenNew;
    // A new copy is for its owner alone until it is given its traits.
    const int handle = Host().open(hostPath.c_str(), flags, mode == FileMode::TextCreate ? 0600 : 0666);
    if (handle < 0) {
      const int error = errno;
      if (creating && error == EEXIST) return std::nullopt;
      if (spelling == Spelling::Exact && (error == ENOENT || error == ENOTDIR)) return std::nullopt;
      if (error == ELOOP) {
        FileFacts link{};
        if (Host().lstat(hostPath.c_str(), &link) == 0 && link.kind == FileKind::SymbolicLink) RefuseLink(request);
        if (spelling == Spelling::Exact) return std::nullopt;
      }
      // A program's lease on the file holds the opening (which never waits).
      if (error == EAGAIN) Raise(OpenRefusalCode(Refusal::SharingConflict, request), Because(HeldLeaseReason(hostPath)));
      Refusal refusal = RefusalOf(error);
      // The entry that was there went: a file that would be created is not.
      if (error == ENOENT && exists && request.Creates()) refusal = Refusal::Other;
      why = HostRefused(error);
      if (refusal == Refusal::AccessDenied && !lastLevel) continue;
      Raise(OpenRefusalCode(refusal, request), std::move(why));
    }
    auto fail = [&](int code, FailureContext context) {
      if (creating) {
        DiscardCreatedAndRaise(handle, hostPath, code, std::move(context));
      } else {
        CloseAndRaise(handle, code, std::move(context));
      }
    };
    auto failWithHostError = [&](int error) { fail(OpenRefusalCode(RefusalOf(error), request), HostRefused(error)); };
    FileFacts info{};
    if (Host().fstat(handle, &info) != 0) failWithHostError(errno);
    if (info.kind != FileKind::Regular) {
      // A directory, a device, a pipe: not a file this system reads or writes.
      why = Because("it is not a plain file");
      Host().close(handle);
      if (!lastLevel) continue;
      Raise(OpenRefusalCode(Refusal::AccessDenied, request), std::move(why));
    }
    const std::string_view view = KernelViewOf(handle);
    if (!view.empty()) {
      // Refused as a device is: writing such a file changes the host itself.
      why = Because("it is not a plain file but a view of the kernel (" + std::string(view) + ")");
      Host().close(handle);
      if (!lastLevel) continue;
      Raise(OpenRefusalCode(Refusal::AccessDenied, request), std::move(why));
    }
    if (mode == FileMode::TextAppend && info.links > 1) {
      Host().close(handle);
      RefuseSecondNames(request, info);
    }
    if (looked && !SameInode(seen, info)) {
      fail(OpenRefusalCode(Refusal::AccessDenied, request), Because("another file took its name while it was opened"));
    }
    if (writing && exists && AttributesOfOpenFile(handle, info).readOnly) {
      Host().close(handle);
      readOnly = true;
      why = Because("it is read-only");
      if (lastLevel) Raise(OpenRefusalCode(Refusal::AccessDenied, request), std::move(why));
      continue;
    }
    // A lock test that fails is a refusal like any other: the run cannot
    // tell that nobody holds the file.
    const int conflict = Host().lockConflict(handle, writing);
    if (conflict < 0) failWithHostError(errno);
    if (conflict == 1) fail(OpenRefusalCode(Refusal::SharingConflict, request), Because(HeldLockReason(handle)));
    if (creating && mode == FileMode::TextAppend) KeepNewLogOpenToTheBbs(handle, info, hostDirectory);
    return Opened{handle, access, creating ? 0 : static_cast<std::int64_t>(info.size), info.modifiedNanoseconds,
                  hostPath};
  }
  Raise(OpenRefusalCode(Refusal::AccessDenied, request), std::move(why));
}

// The host path of a canonical path spelled exactly as it stands, or empty
// when a component is empty or holds a wildcard. Where every component
// exists in that spelling, the name rules choose exactly these entries.
std::string ExactHostPath(std::string_view canonical) {
  const PathParts parts = SplitCanonical(canonical);
  // In a directory resolved once, only the entry's name is spelled.
  const std::string resolved = ResolvedHostDirectory(DirectoryPartOf(canonical));
  if (!resolved.empty() && !parts.components.empty()) {
    const std::string& last = parts.components.back();
    return last.empty() || HasWildcard(last) ? std::string() : JoinHostPath(resolved, last);
  }
  std::string hostPath = DriveRoot(parts.drive);
  if (hostPath.empty()) return hostPath;
  for (const std::string& component : parts.components) {
    if (component.empty() || HasWildcard(component)) return std::string();
    if (hostPath.back() != '/') hostPath += '/';
    hostPath += component;
  }
  return hostPath;
}

// A file that another program holds locked is not taken from it, as it
// would not be emptied; nor is one that this run may not even look into.
void RefuseLockedEntry(const std::string& hostPath, const FileFacts& info, const Request& request) {
  const int handle = Host().open(hostPath.c_str(), kOpenRead | kOpenFlags, 0);
  if (handle < 0) RaiseRefusal(errno, request);
  FileFacts opened{};
  if (Host().fstat(handle, &opened) != 0 || !SameInode(opened, info)) {
    CloseAndRaise(handle, kPathAccessError, Because("another file took its name while it was looked at"));
  }
  const int conflict = Host().lockConflict(handle, true);
  if (conflict < 0) {
    const int error = errno;
    CloseAndRaise(handle, OpenRefusalCode(RefusalOf(error), request), HostRefused(error));
  }
  if (conflict == 1) {
    CloseAndRaise(handle, OpenRefusalCode(Refusal::SharingConflict, request), Because(HeldLockReason(handle)));
  }
  Host().close(handle);
}

// The copy is always a new file. Every entry of its name, in any letter
// case, goes first: also a hidden or system one that the search before the
// opening did not see. Only a plain file that is not read-only is removed;
// anything else ends the opening with 75 and nothing touched.
std::string ClearNameForCreation(const HostLocation& where, std::string_view component, const Request& request) {
  std::vector<std::string> names;
  const std::vector<std::string> taken = EntriesNamed(where.hostDirectory, component, &names);
  for (const std::string& name : taken) {
    const std::string hostPath = JoinHostPath(where.hostDirectory, name);
    FileFacts info{};
    if (Host().lstat(hostPath.c_str(), &info) != 0) {
      if (errno == ENOENT) continue;
      Raise(kPathAccessError, HostRefused(errno));
    }
    const char* refusal = nullptr;
    if (info.kind == FileKind::SymbolicLink) refusal = "an entry of its name is a symbolic link";
    else if (info.kind != FileKind::Regular) refusal = "an entry of its name is not a plain file";
    else if (AttributesOfHostFile(hostPath, info).readOnly) refusal = "an entry of its name is read-only";
    if (refusal) Raise(kPathAccessError, Because(refusal));
    RefuseLockedEntry(hostPath, info, request);
    AnnounceFileEvent();
    if (Host().unlink(hostPath.c_str()) != 0 && errno != ENOENT) Raise(kPathAccessError, HostRefused(errno));
  }
  std::erase_if(names, [&](const std::string& name) {
    return std::find(taken.begin(), taken.end(), name) != taken.end();
  });
  return JoinHostPath(where.hostDirectory, NameForCreation(component, names));
}

// The exact spelling first, one look and no name search (the log is opened
// for every batch); the name search when the host does not find it there.
Opened OpenCanonical(std::string_view canonical, const Request& request) {
  // A created file gets the letter case of its directory: that needs the
  // directory's names anyway.
  const FileMode mode = request.mode;
  if (mode != FileMode::TextCreate) {
    const std::string exact = ExactHostPath(canonical);
    if (!exact.empty()) {
      const std::string directory = exact.substr(0, exact.find_last_of('/'));
      // A directory resolved once was looked at for links then.
      const std::string refused =
          ResolvedHostDirectory(DirectoryPartOf(canonical)).empty() ? RefusedDirectoryLink(directory) : std::string();
      if (!refused.empty()) Raise(OpenRefusalCode(Refusal::AccessDenied, request), Because(refused));
      std::optional<Opened> opened = OpenOnHost(exact, directory, Entry::Present, request, Spelling::Exact);
      if (opened) return *opened;
    }
  }
  // A file that appears between the look and its creation is looked at
  // again, once: then it is there.
  // In a directory resolved once a new file needs no look for its name:
  // clearing the name reads the directory's names.
  const std::string resolved = ResolvedHostDirectory(DirectoryPartOf(canonical));
  for (int attempt = 0; attempt < 2; ++attempt) {
    HostLocation where;
    if (mode == FileMode::TextCreate && !resolved.empty()) {
      where.hostDirectory = resolved;
    } else {
      where = LocateToAct(canonical);
    }
    if (where.directoryMissing) {
      Raise(OpenRefusalCode(Refusal::MissingDirectory, request), Because("a directory of the path does not exist"));
    }
    if (mode == FileMode::TextCreate) {
      const std::string hostPath = ClearNameForCreation(where, LastComponentOf(canonical), request);
      std::optional<Opened> opened = OpenOnHost(hostPath, where.hostDirectory, Entry::Absent, request, Spelling::Searched);
      if (opened) return *opened;
      Raise(kPathAccessError, Because("another file took its name while it was created"));
    }
    const Entry entry = where.exists ? Entry::Present : Entry::Absent;
    std::optional<Opened> opened = OpenOnHost(where.hostPath, where.hostDirectory, entry, request, Spelling::Searched);
    if (opened) return *opened;
  }
  Raise(OpenRefusalCode(Refusal::AccessDenied, request), Because("another file took its name while it was created"));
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
    const std::int64_t got = Host().pread(handle, tail, static_cast<std::size_t>(size - start), static_cast<std::int64_t>(start));
    if (got < 0) {
      const int error = errno;
      CloseAndRaise(handle, TransferFailureCode(error), HostRefused(error));
    }
    // A file that shrank meanwhile: its bytes beyond what was read are gone.
    std::int64_t first = got;
    while (first > 0 && tail[first - 1] == 0x1A) --first;
    position = start + first;
  }
  if (Host().lseek(handle, static_cast<std::int64_t>(position), SEEK_SET) < 0) CloseAndRaise(handle, kBadRecordNumber, {});
  return position;
}

}  // namespace

namespace {

void OpenAsAsked(std::string_view path, int number, const Request& request) {
  const FileMode mode = request.mode;
  if (number > kHighestFileNumber || number < 0) Raise(kBadFileNumber);
  if (path.empty()) Raise(kBadFileNumber);
  const Bytes canonical = CanonicalPath(path);
  if (HasWildcard(LastComponentOf(canonical))) Raise(kBadFileName, Because("a file name with a wildcard opens nothing"));
  if (number == 0) Raise(kBadFileNumber);
  if (FindOpenFile(number)) Raise(kFileAlreadyOpen);
  // Readers may share a file; a writer shares it with nobody in this system.
  if (PathIsOpen(canonical, !IsWritingMode(mode))) Raise(kFileAlreadyOpen, Because("this run has it open already"));

  AnnounceFileEvent();
  // The log's directory is resolved at its first append, once.
  if (mode == FileMode::TextAppend) ResolveDirectoryOnce(canonical);
  const Opened opened = OpenCanonical(canonical, request);
  const std::int64_t appendAt =
      mode == FileMode::TextAppend ? FindAppendPosition(opened.handle, opened.access, opened.size) : 0;

  OpenFileEntry entry;
  entry.number = number;
  entry.mode = mode;
  entry.path = canonical;
  entry.handle = opened.handle;
  // Where it is, for the operations that take its place.
  const std::string resolved = ResolvedHostDirectory(DirectoryPartOf(canonical));
  if (!resolved.empty() && opened.hostPath.size() > resolved.size() + 1 &&
      opened.hostPath.compare(0, resolved.size(), resolved) == 0 && opened.hostPath[resolved.size()] == '/' &&
      opened.hostPath.find('/', resolved.size() + 1) == std::string::npos) {
    entry.hostDirectory = resolved;
    entry.hostName = opened.hostPath.substr(resolved.size() + 1);
  }
  entry.appendAt = appendAt;
  entry.lengthBefore = std::max(opened.size, appendAt);
  if (mode == FileMode::TextRead) NoteTimesAtOpening(entry, opened);
  AddOpenFile(std::move(entry));
}

}  // namespace

void OpenFile(std::string_view path, int number, FileMode mode) {
  DuringOperation(mode == FileMode::TextCreate ? kCreateWords : kOpenWords, path,
                  [&] { OpenAsAsked(path, number, Request{mode, false}); });
}

void OpenRecordFileToRead(std::string_view path, int number) {
  DuringOperation(kOpenWords, path, [&] { OpenAsAsked(path, number, Request{FileMode::Record, true}); });
}
