// What the pieces of the file services share behind files.h: the open-file
// table's entries and the sorting of host refusals into the conditions (a
// missing directory, denied access, a lock) that give each operation its
// failure code.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/failure.h"
#include "base/read_fingerprint.h"
#include "dosnames/dosnames.h"
#include "files/files.h"

// A file time in nanoseconds.
inline std::int64_t Nanoseconds(const timespec& at) {
  return static_cast<std::int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
}

// Lets go of the lock LockDirectoryOf took (tests only, through
// ResetFileServices).
void ReleaseDirectoryLock();

// --- Directories resolved once ---------------------------------------------
// The directory of the canonical path, reached from now on through handle
// (see HostCalls::resolveDirectory); owned: the handle is closed when the
// directory is forgotten.
void HoldResolvedDirectory(std::string_view canonical, const std::string& hostDirectory, int handle, bool owned);
// Opens and holds the directory of the canonical path, unless one is held
// for it already; a directory that cannot be opened is left to the path.
void ResolveDirectoryOnce(std::string_view canonical);
void ForgetResolvedDirectory(std::string_view directoryPart);
void ForgetResolvedHandle(int handle);
void ForgetResolvedDirectories();

// --- The open-file table --------------------------------------------------
struct OpenFileEntry {
  int number = 0;
  FileMode mode = FileMode::TextRead;
  Bytes path;  // canonical
  int handle = -1;
  // Where it was opened, when its directory is resolved once.
  std::string hostDirectory, hostName;
  // Text modes: read ahead (fill valid bytes, index the next one) or
  // collected before writing (fill bytes waiting).
  std::vector<char> buffer;
  std::size_t fill = 0, index = 0;
  // Record mode: the file offset of buffer's first byte; fill bytes from
  // there were read ahead (dataEnded: up to the end of the file).
  std::int64_t windowStart = 0;
  bool atEnd = false;
  // The file ended, or its data did at the end-of-file mark: nothing more is
  // read from the handle.
  bool dataEnded = false;
  // Text reading: what the handle delivered, to notice a later change.
  ReadFingerprint delivered;
  // TextRead: the file's length and modification time when it was opened,
  // and whether every later write must show in them: that time lay two
  // ticks of the file clock in the past then, so a write from then on gives
  // it a new one. (The change time would serve against a program that sets
  // the time back, but the replacement's own second name changes it; such a
  // program could write any record anyway.)
  std::int64_t openedSize = 0, openedModified = 0;
  bool writesShowInTimes = false;
  // TextRead: the file offset just after the bytes read from the handle so
  // far; a 0x1A lying below ordinaryBefore is known to have other bytes after
  // it, so it is an ordinary byte of its line.
  std::int64_t consumed = 0;
  std::int64_t ordinaryBefore = 0;
  // TextAppend: where the next write goes, and the file's length before it
  // (a write that the disk takes only in part is cut back to that length).
  std::int64_t appendAt = 0;
  std::int64_t lengthBefore = 0;
};

constexpr int kHighestFileNumber = 255;
// Reading ahead and writing in large blocks costs nothing but memory. A full
// disk still shows in the step that writes a block or closes the file, at
// most one block later than where it struck.
constexpr std::size_t kReadAheadBytes = 64 * 1024;
constexpr std::size_t kWriteBlockBytes = 64 * 1024;

// The entry of an open number, or null.
// The entries of the numbers up to kHighestFileNumber, for the lookups of
// every line read or written; kept by the table whenever it changes.
using OpenFileIndex = std::array<OpenFileEntry*, kHighestFileNumber + 1>;
inline OpenFileIndex& IndexOfOpenFiles() {
  static OpenFileIndex index{};
  return index;
}
// A number beyond the index.
OpenFileEntry* FindOpenFileBeyondIndex(int number);
// Inline: every line read or written asks.
inline OpenFileEntry* FindOpenFile(int number) {
  if (number >= 0 && number <= kHighestFileNumber) return IndexOfOpenFiles()[static_cast<std::size_t>(number)];
  return FindOpenFileBeyondIndex(number);
}
// The entry of number; raises 52 when it is out of range or not open.
OpenFileEntry& OpenFileOrRaise(int number);
OpenFileEntry& AddOpenFile(OpenFileEntry entry);
// Removes the entry and closes its handle, without writing anything; gives
// the close's errno, or 0.
int DropOpenFile(int number);
// True when some entry has this canonical path (separators compared alike),
// or only some entry open for writing.
bool PathIsOpen(std::string_view canonical, bool writingOnly = false);
bool SamePath(std::string_view a, std::string_view b);
// Inline: the copy asks it for every line.
inline bool IsWritingMode(FileMode mode) { return mode == FileMode::TextCreate || mode == FileMode::TextAppend; }
// Tells the hook (the console shows its frame) a file is about to be
// opened, closed, renamed or deleted.
void AnnounceFileEvent();

// Writes the bytes waiting in a writing entry's buffer; a short write closes
// and removes the entry before 61 is raised.
void FlushPendingOutput(OpenFileEntry& entry);
// Hands bytes to the host in one write; raises as a failed write of a text
// file does (61 with the entry removed, 70, 75).
void WriteBlock(OpenFileEntry& entry, const char* bytes, std::size_t count);

// --- The two names of a rename or a link ----------------------------------
struct CanonicalNames {
  Bytes from, to;
};
// Both names made canonical; a wildcard in either last component refuses
// them with 64 (for wildcardReason), two drives with 74.
CanonicalNames CanonicalNamesOf(std::string_view path, std::string_view newPath, const char* wildcardReason);
// A new name whose directory is missing fails with 76; one that is taken,
// when it must be free, with 58.
void CheckNewName(const HostLocation& target, bool mustBeFree);
// Where the file at a canonical path is, for an operation on it: a link
// among its directories that a run as root does not follow refuses it as
// denied access (75), naming whose link it is.
HostLocation LocateToAct(std::string_view canonical);
// Where the file at a canonical path is; 76 when a directory of the path
// is missing, 53 when the file is.
HostLocation ExistingFile(std::string_view canonical);
// The place's directory is still the one the run resolved.
bool PlaceIsResolved(const FilePlace& place);
// The same for a place: its entry looked at (one lstat through the
// directory's handle), or, where its directory is not resolved, its path.
HostLocation LocateAt(const FilePlace& place);
HostLocation ExistingAt(const FilePlace& place);
// The place of a location found for a canonical path (its directory
// resolved once, or no place).
FilePlace PlaceOfLocation(std::string_view canonical, const HostLocation& where);
// The checks of CanonicalNamesOf, for two places.
void CheckTwoPlaces(const FilePlace& place, const FilePlace& newPlace, const char* wildcardReason);

// The run's effective group is group, or one of its supplementary groups is.
bool RunIsInGroup(gid_t group);

// --- What a file is beyond its type ---------------------------------------
// The name of the kernel's view (proc, sysfs, cgroup ...) that holds the
// open file, or empty for a file on a disk.
std::string_view KernelViewOf(int handle);
// Who holds a lock (or, with leases, a lease) on the open file that refuses
// the run: "process 1234 of user bbs", and whether that process is a run of
// this program; known = false where the host does not tell.
struct LockHolding {
  bool known = false;
  bool isRun = false;
  std::string text;
};
LockHolding HolderOfLock(int handle, bool leases = false);
// A user's name, or its number where the host knows no name.
std::string UserText(uid_t user);
// The reason of a file lock that refuses the run, naming its holder.
std::string HeldLockReason(int handle);

// --- Host refusals --------------------------------------------------------
// The host's errno values, sorted into the conditions (a missing directory,
// denied access, a lock, a full disk) from which each operation takes its
// failure code: all of them in refusals.cpp.
enum class Refusal {
  MissingDirectory,
  TooManyFiles,
  MissingFile,
  AccessDenied,
  SharingConflict,
  WriteProtected,
  DriveNotReady,
  Other,
};
Refusal RefusalOf(int error);
// The code of a refused opening in mode; readsOnly: the opening only reads
// (it would create nothing).
int OpenFailureCode(Refusal refusal, FileMode mode, bool readsOnly);
// The code of a failed read, write, flush or close: 70 for a lock conflict,
// 61 for a full disk, 75 for anything else.
int TransferFailureCode(int error);
// Raises a failed read, write, flush or close with its code and the host's
// error.
[[noreturn]] inline void RaiseTransferFailure(int error, const char* file = __builtin_FILE(),
                                              int line = __builtin_LINE()) {
  Raise(TransferFailureCode(error), HostRefused(error), file, line);
}
// The code of a directory that could not be opened, and of a failed fsync.
int DirectoryOpenFailureCode(int error);
int FlushFailureCode(int error);
// The code of a failed unlink, rename (without replacing), link and
// replacing rename.
int DeleteFailureCode(int error);
int RenameFailureCode(int error);
int LinkFailureCode(int error);
int ReplaceFailureCode(int error);

// --- What a failing operation tells ---------------------------------------
// The words of each file operation's failure, for the end of the run to
// fill in.
inline constexpr std::string_view kSearchWords = "cannot look for {role} {file}: {reason}";
inline constexpr std::string_view kOpenWords = "cannot open {role} {file}: {reason}";
inline constexpr std::string_view kCreateWords = "cannot create {role} {file}: {reason}";
inline constexpr std::string_view kReadWords = "cannot read {role} {file}: {reason}";
inline constexpr std::string_view kWriteWords = "cannot write {role} {file}: {reason}";
inline constexpr std::string_view kCloseWords = "cannot write out and close {role} {file}: {reason}";
inline constexpr std::string_view kDeleteWords = "cannot delete {role} {file}: {reason}";
inline constexpr std::string_view kRenameWords = "cannot rename {role} {file} to {new}: {reason}";
inline constexpr std::string_view kLinkWords = "cannot link {role} {file} to {new}: {reason}";
inline constexpr std::string_view kFlushWords = "cannot flush {role} {file}: {reason}";
inline constexpr std::string_view kFlushDirectoryWords = "cannot flush the directory of {role} {file}: {reason}";
inline constexpr std::string_view kLimitAccessWords = "cannot set the permissions of {role} {file}: {reason}";
inline constexpr std::string_view kTraitsWords =
    "cannot give the data file's owner and permissions to {role} {file}: {reason}";
inline constexpr std::string_view kLookWords = "cannot look at {role} {file}: {reason}";
inline constexpr std::string_view kLookAgainWords = "cannot look again at {role} {file}: {reason}";
inline constexpr std::string_view kLockDirectoryWords = "cannot lock the directory of {role} {file}: {reason}";
inline constexpr std::string_view kOwnershipWords = "cannot keep the owner and group of {role} {file}: {reason}";

// Adds to a failure that leaves a file operation what the operation did
// (its words) and to which file: path, or the file a step of it named
// itself (context.file.dosPath), and newPath as the new name; each with its
// place on the host now. A failure that an operation inside this one has
// described already keeps its words.
void DescribeFailure(Failure& failure, std::string_view words, std::string_view path,
                     std::string_view newPath = {});
// The same for the open file `number`, when it is still open.
void DescribeFailureOn(Failure& failure, std::string_view words, int number);

// Runs a file operation's steps; a failure among them leaves described
// (by describe, which is given it).
template <class Describe, class Steps>
decltype(auto) DescribingFailures(Describe&& describe, Steps&& steps) {
  try {
    return steps();
  } catch (Failure& failure) {
    describe(failure);
    throw;
  }
}
// An operation on path, on two names (a rename, a link), on an open file.
template <class Steps>
decltype(auto) DuringOperationOfTwo(std::string_view words, std::string_view path, std::string_view newPath,
                                    Steps&& steps) {
  return DescribingFailures([&](Failure& failure) { DescribeFailure(failure, words, path, newPath); }, steps);
}
template <class Steps>
decltype(auto) DuringOperation(std::string_view words, std::string_view path, Steps&& steps) {
  return DuringOperationOfTwo(words, path, {}, steps);
}
template <class Steps>
decltype(auto) DuringOperationOn(std::string_view words, int number, Steps&& steps) {
  return DescribingFailures([&](Failure& failure) { DescribeFailureOn(failure, words, number); }, steps);
}
// A failure on a file that the step names, for a step whose file is not
// the operation's own, or whose entry is gone by the time it raises.
[[noreturn]] inline void RaiseOnFile(int code, FailureContext context, std::string_view path,
                                     const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  context.file.dosPath = path;
  Raise(code, std::move(context), file, line);
}
