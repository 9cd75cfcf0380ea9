// What the pieces of the file services share behind files.h: the open-file
// table's entries and the sorting of host refusals into the conditions (a
// missing directory, denied access, a lock) that give each operation its
// failure code.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "dosnames/dosnames.h"
#include "files/files.h"

// --- What a text reader has read ------------------------------------------
// A cheap running hash of every byte a reading handle delivered, in order,
// whatever the sizes of the blocks: the same bytes read again in other
// blocks give the same value.
// A file time in nanoseconds.
inline std::int64_t Nanoseconds(const timespec& at) {
  return static_cast<std::int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
}

struct ReadFingerprint {
  // Four lanes, word n of the stream going to lane n % 4, so that the sums
  // of neighbouring words do not wait for each other. Each lane keeps the
  // sum of its words and the sum of those running sums (Fletcher's
  // checksum in 64-bit words): a word changed in place changes the first, a
  // word moved changes the second. It is to notice what a peer changed, not
  // to stand against someone who forges (who can write the data file can
  // write any record anyway), and it costs two additions a word.
  std::uint64_t sums[4] = {};
  std::uint64_t runningSums[4] = {};
  std::uint64_t words = 0;    // whole 8-byte words folded in
  std::uint64_t partial = 0;  // bytes of an unfinished 8-byte word
  int partialBytes = 0;
  std::int64_t total = 0;     // bytes delivered so far
  char lastByte = '\n';       // the last of them
  bool operator==(const ReadFingerprint&) const = default;
};
void FoldIntoFingerprint(ReadFingerprint& fingerprint, const char* bytes, std::size_t count);

// Lets go of the lock LockDirectoryOf took (tests only, through
// ResetFileServices).
void ReleaseDirectoryLock();

// --- The open-file table --------------------------------------------------
struct OpenFileEntry {
  int number = 0;
  FileMode mode = FileMode::TextRead;
  Bytes path;  // canonical
  int handle = -1;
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
OpenFileEntry* FindOpenFile(int number);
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
bool IsWritingMode(FileMode mode);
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
// Both names made canonical and noted; a wildcard in either last component
// refuses them with 64 (wildcardReason noted), two drives with 74.
CanonicalNames CanonicalNamesOf(std::string_view path, std::string_view newPath, const char* wildcardReason);
// A new name whose directory is missing fails with 76; one that is taken,
// when it must be free, with 58.
void CheckNewName(const HostLocation& target, bool mustBeFree);

// --- Host refusals --------------------------------------------------------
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
// Both note error as the reason of the operation under way.
Refusal RefusalOf(int error);
// Code of a failed read, write or close: 70 for a lock conflict, 61 for a
// full disk, 75 for anything else.
int TransferFailureCode(int error);

// --- The note of the operation under way ----------------------------------
// Begins the note of a public operation on path (as the caller gave it).
void BeginNote(FileOperation operation, std::string_view path);
// The same for an open file: its canonical path from the table.
void BeginNoteOfNumber(FileOperation operation, int number);
FileNote& CurrentNote();
// A note begun on an open file takes the entry's path only when someone
// reads the note, or before the table changes (which calls this).
void SettleNotePath();
// The refusal's reason: the host's errno, or the system's own words. The
// last one noted wins.
void NoteHostError(int error);
void NoteReason(const char* reason);
