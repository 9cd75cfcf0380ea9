// File services: the only way the system touches files. Paths are DOS-style
// (drive letter, "\" separators, 8.3 names that ignore case) and are mapped
// onto the host's directories (PURVEK_DRIVES). Every operation runs to
// completion or raises its failure code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/bytes.h"

enum class FileMode { TextRead, TextCreate, TextAppend, Record };

// --- The open-file table -------------------------------------------------
// The smallest file number, counting from 1, that no open file uses.
int FreeFileNumber();
// Writes what is still buffered, closes the handle and removes the entry; a
// number that is not open is skipped. On a short write (61) or a refused
// write or close (70, 75) the entry is removed and the handle closed before
// the code is raised.
void CloseFile(int number);
// Closes every open file, pending output first.
void CloseAllFiles();
// True when the file number has an entry.
bool IsFileOpen(int number);

// --- Opening, reading, writing -------------------------------------------
void OpenFile(std::string_view path, int number, FileMode mode);
Bytes ReadTextLine(int number);
// The same into line, whose storage is kept from one line to the next.
void ReadTextLine(int number, Bytes& line);
bool AtFileEnd(int number);
// Right after a TextRead opening: skips a UTF-8 byte-order mark (EF BB BF)
// that stands at the very start of the file; anything else stays unread.
void SkipByteOrderMark(int number);
void WriteTextLine(int number, std::string_view text);
// Lines that already end in CR LF each, written as they are: a batch of
// lines made earlier goes out in one piece.
void WriteTextLines(int number, std::string_view lines);
// Reads count bytes at offset into buffer (resized to count; bytes the file
// does not deliver are 0) and gives the number delivered.
int ReadBytesAt(int number, std::int64_t offset, Bytes& buffer, int count);

// --- Directories ---------------------------------------------------------
// The name of the first plain file matching pattern, or empty.
Bytes SearchDirectory(std::string_view pattern);
void DeleteFiles(std::string_view pattern);
// Deletes a file the run wrote and gives up: an entry open for it is closed
// first without writing what it still holds, then the file is deleted as
// DeleteFiles deletes. Never raises: false when the file stays.
bool DiscardFile(std::string_view path);
void RenameFile(std::string_view oldPath, std::string_view newPath);
Bytes CanonicalPath(std::string_view path);

// --- What a safe replacement of a file needs -----------------------------
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0, modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of an open file, taken from its handle.
FileIdentity IdentityOfOpenFile(int number);
// The identity of the file a path names now; known = false when there is none.
FileIdentity IdentityOfPath(std::string_view path);
// Right after the copy `number` is created: read and write for its owner,
// and for others no more than the file at modelPath gives them (its
// permission bits plus the owner's read and write). Its attributes stay
// normal, so it can always be deleted.
void LimitCopyAccess(int number, std::string_view modelPath);
// Gives the closed file at path the permission bits, user.DOSATTRIB and
// (when the process may) the owner and group of the file at modelPath, never
// through a symbolic link, and flushes it (75, or 61 for a full disk).
void AdoptFileTraits(std::string_view path, std::string_view modelPath);
// Flushes the file at path to the disk (75, or 61 for a full disk).
void FlushFileToDisk(std::string_view path);
// Flushes the directory that holds path.
void FlushDirectoryOf(std::string_view path);

// --- Drives --------------------------------------------------------------
// Reads the drive mapping ("C=/srv/bbs;D=/mnt/files"). False, with a one-line
// message naming the entry, when it is malformed.
bool LoadDriveMap(std::string_view setting, std::string* message);

// Called before every opening, closing, renaming or deleting of a file, so
// that the screen shows everything up to that moment.
void SetFileEventHook(std::function<void()> hook);

// --- What the last file operation was --------------------------------------
// Every operation above notes what it does and to which file before it does
// it, and a refusal notes its reason, so that the end of a failed run can tell
// the person who started it what happened and where.
enum class FileOperation {
  None, Search, Open, Read, Write, Close, Delete, Rename, FlushFile, FlushDirectory, LimitAccess, Traits,
  Identity,
};
struct FileNote {
  FileOperation operation = FileOperation::None;
  FileMode mode = FileMode::TextRead;  // Open: the mode asked for
  Bytes dosPath;                        // canonical once it could be made
  Bytes newPath;                        // Rename: the new name
  int hostError = 0;                    // the host's errno for the refusal, or 0
  const char* reason = nullptr;         // or the system's own reason
};
// A copy of the note of the operation begun last: the next operation (a log
// line, the deletion of a failed copy) replaces the note itself.
FileNote LastFileOperation();
// The canonical form of a DOS path, or the path as given when it has none.
// Never raises.
Bytes DosPathOf(std::string_view path);
// The host path a DOS path maps to (where the file is or would be created),
// or empty when it maps to none. Never raises.
std::string HostPathOf(std::string_view dosPath);
// The same host path, and the directory that is missing when one of the
// path's directories does not exist: then the host path is the missing
// directory's followed by the rest of the DOS path's components as written
// (C:\NOUSERS\USER.BBS: /srv/bbs/NOUSERS/USER.BBS, /srv/bbs/NOUSERS is missing).
struct HostPlace {
  std::string hostPath;          // empty: the path maps to none
  std::string missingDirectory;  // empty: every directory of the path exists
};
HostPlace HostPlaceOf(std::string_view dosPath);

// Forgets every open file without closing it, and what the run learnt of
// host names and drives (tests only).
void ResetFileServices();
