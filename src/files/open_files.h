// The open-file table's entries, shared by the pieces of the file services
// and the replacement above them: what each open file holds besides its
// handle, and the table's own operations behind files.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/read_fingerprint.h"
#include "files/files.h"

// One open file of the table: its number, mode, canonical path and handle,
// and what its reading or writing keeps between calls.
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

// Reading ahead and writing in large blocks costs nothing but memory. A full
// disk still shows in the step that writes a block or closes the file, at
// most one block later than where it struck.
constexpr std::size_t kReadAheadBytes = 64 * 1024;
constexpr std::size_t kWriteBlockBytes = 64 * 1024;

// The state UseFileServicesState handed over: the run's.
inline FileServicesState* filesInUse = nullptr;
inline FileServicesState& RunFiles() { return *filesInUse; }
// The entry of an open number, or null. Inline: every line read or written
// asks.
inline OpenFileEntry* FindOpenFile(int number) {
  if (number < 0 || number > kHighestFileNumber) return nullptr;
  return filesInUse->open[static_cast<std::size_t>(number)].get();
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
