// File services: the only way the system touches files. Paths are DOS-style
// (drive letter, "\" separators, 8.3 names that ignore case), made canonical
// and found on the host by dosnames/. Every operation runs to completion or
// raises its failure code.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/failure.h"

enum class FileMode { TextRead, TextCreate, TextAppend, Record };

// --- A run's file services -----------------------------------------------
constexpr int kHighestFileNumber = 255;
// An open file's entry: what the file services keep of it (files_internal.h).
struct OpenFileEntry;
// Frees an entry once the file services have closed its handle (or, in a
// test that starts again, forgotten it).
struct FreeOpenFileEntry {
  void operator()(OpenFileEntry* entry) const;
};
// A directory resolved once (see HoldResolvedDirectory).
struct ResolvedDirectory {
  Bytes directoryPart;  // canonical, ending in a separator
  std::string hostDirectory;
  int handle = -1;
  bool owned = false;  // the handle is this table's to close
};
// What the file services keep for a run: its open files by number (0 to
// kHighestFileNumber; null: the number is free), the hook told before every
// file event, the handle that holds the run lock, and the directories
// resolved once. The run makes it and hands it to the file services for as
// long as it lasts.
struct FileServicesState {
  std::array<std::unique_ptr<OpenFileEntry, FreeOpenFileEntry>, kHighestFileNumber + 1> open;
  // Called before every opening, closing, renaming or deleting of a file,
  // so that the screen shows everything up to that moment.
  std::function<void()> eventHook;
  // The directory's handle while the run holds its lock; -1: none.
  int lockHandle = -1;
  std::vector<ResolvedDirectory> resolved;
};
// The file services work on state from now on (nullptr: on none; every
// operation then needs one first); gives the state they worked on before.
FileServicesState* UseFileServicesState(FileServicesState* state);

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
// No opening follows a symbolic link at the last component: such a link is
// refused as denied access (75). A file is opened for writing only once it
// is known to be a plain file; TextCreate always makes a new file (every
// plain, writable entry of the name, in any letter case and hidden or not,
// is removed first; one that another program holds locked refuses it with
// 67, any other entry with 75), and a file that the opening created is
// removed again when the opening then fails.
void OpenFile(std::string_view path, int number, FileMode mode);
// A Record opening that asks for reading alone: the file is never written
// nor created (a missing one fails with 53), so that read-only media and
// other owners' files serve. The locks that refuse reading still refuse it.
void OpenRecordFileToRead(std::string_view path, int number);
Bytes ReadTextLine(int number);
// The same into line, whose storage is kept from one line to the next.
void ReadTextLine(int number, Bytes& line);
// The same as a view: of the read block itself for the usual line, of
// storage otherwise. Valid until the next read of the file. moreFollows:
// whether the next byte is known to be there already (the usual line of a
// block, with more of the block after it); then AtFileEnd would answer false
// without looking further, and need not be asked. False says nothing:
// AtFileEnd answers.
std::string_view ReadTextLineView(int number, Bytes& storage, bool& moreFollows);
bool AtFileEnd(int number);
// Right after a TextRead opening: skips a UTF-8 byte-order mark (EF BB BF)
// that stands at the very start of the file; anything else stays unread.
void SkipByteOrderMark(int number);
void WriteTextLine(int number, std::string_view text);
// Lines that already end in CR LF each, written as they are: a batch of
// lines made earlier goes out in one piece.
void WriteTextLines(int number, std::string_view lines);
// Appends a batch of such lines to a TextAppend file at once, in one write:
// the file holds all of them, or none when the disk takes only a part (that
// part is taken back, the file cut back to its length before the write).
// Raises as WriteTextLine does; *kept tells how many bytes of lines the file
// holds then (all of them, or 0 unless taking the part back failed too).
void AppendTextBatch(int number, std::string_view lines, std::size_t* kept);
// Reads count bytes at offset into buffer (resized to count; bytes the file
// does not deliver are 0) and gives the number delivered.
int ReadBytesAt(int number, std::int64_t offset, Bytes& buffer, int count);
// The length in bytes of an open Record file, from its handle.
std::int64_t RecordFileLength(int number);

// --- Directories ---------------------------------------------------------
// The name of the first plain file matching pattern, or empty.
Bytes SearchDirectory(std::string_view pattern);
void DeleteFiles(std::string_view pattern);
// Deletes a file the run wrote and gives up: an entry open for it is closed
// first without writing what it still holds, then the file is deleted as
// DeleteFiles deletes. Never raises: false when the file stays.
bool DiscardFile(std::string_view path);
void RenameFile(std::string_view oldPath, std::string_view newPath);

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
// The copy `number` is created new, for its owner alone; once the data file
// `modelNumber` is open: read and write for its owner, and for others no
// more than the data file's handle gives them (its permission bits plus the
// owner's read and write). Its attributes stay normal, so it can always be
// deleted.
void LimitCopyAccess(int number, int modelNumber);
// Gives the open file `number` the traits of the open file modelNumber,
// handle to handle: (when the process may) its owner and group, its POSIX
// access ACL, its user.DOSATTRIB and its permission bits without the
// set-user-ID, set-group-ID and sticky bits. A read-only mark (read-only in
// user.DOSATTRIB, the owner's missing write bit) is left out: it follows in
// GiveReadOnlyMark, once the file holds its final name (75).
void GiveFileTraits(int number, int modelNumber);
// A file's read-only mark, taken from its handle.
struct ReadOnlyMark {
  Bytes dosAttrib;              // a user.DOSATTRIB that marks it read-only, or empty
  bool ownerWrite = true;       // false: the owner's write bit is missing
  unsigned permissionBits = 0;  // then these are the file's bits
};
ReadOnlyMark ReadOnlyMarkOf(int number);
// Gives the open file `number` that mark (75).
void GiveReadOnlyMark(int number, const ReadOnlyMark& mark);
// Writes what the open file `number` still buffers and flushes it to the
// disk (75, or 61 for a full disk).
void FlushOpenFile(int number);
// Only writes what the open file `number` still buffers, without waiting
// for the disk (61, 70, 75 as a write).
void WriteOutOpenFile(int number);
// Raises 70 when the run could not give a new file the owner and group of
// the file at path: a run that is not root and either is not its owner or is
// not in its group (supplementary groups count); the failure's reason names the
// file's owner and group and the user the run is. A symbolic link at path is
// refused as an opening refuses it (75).
void CheckOwnerCanBeKept(std::string_view path);
// Raises 75 when the file at path has names besides itself (hard links),
// other than ownBackup in its directory when that is the same file (a run
// that ended between the backup's link and the replacement left it so):
// its contents could be another file's, reached through a name planted here.
void RefuseOtherNames(std::string_view path, std::string_view ownBackup);
// The same for the open file `number`, by its handle: the file opened is
// the file looked at.
void RefuseOtherNamesOfOpenFile(int number, std::string_view ownBackup);
// A run as root takes its orders only from a configuration file it can
// trust: opens the file at path in TextRead, when it belongs to another
// user having become that user first (uid, primary and supplementary groups
// from the user database, or the file's group alone; real, effective and
// saved, for good); a file of root's that others may write (a write bit
// of its group or of others, an ACL entry) is refused with 75. The file
// opened must be the file judged.
void OpenAsOrdersFile(std::string_view path, int number);
// Flushes the directory that holds path.
void FlushDirectoryOf(std::string_view path);
// Gives the file at path newPath as a second name (a hard link). False, with
// nothing changed, where the file system allows no second name; a taken
// newPath fails with 58, other refusals with the code their reason sorts to.
bool LinkFile(std::string_view path, std::string_view newPath);
// Puts the file at path in the place of the file at targetPath in one step
// (a rename that replaces): at every instant targetPath names one of them.
void ReplaceFile(std::string_view path, std::string_view targetPath);
// Deletes the file at path when it is still the file of that identity (its
// device and inode), closing an entry open for it first without writing
// what it holds. Never raises: false when the file stays.
bool DiscardOwnFile(std::string_view path, const FileIdentity& identity);

// --- Files of a directory resolved once ---------------------------------------
// A file of the data file's directory, found once: the directory the run
// resolved once and the entry's name there, its letter case decided when the
// place was made (a new name's by the directory's rule). The operations
// below that take a place act on that entry through the directory's handle
// and never look for the file by its DOS name again. A place whose directory
// is not (or no longer) resolved is reached by its DOS path, as any file.
struct FilePlace {
  Bytes dosPath;              // canonical: the name of messages and of the open-file table
  std::string hostDirectory;  // the directory resolved once; empty: none
  std::string hostName;       // the entry's name in it
};
// The place of path, and whether the search finds a plain file there, as
// SearchDirectory would (a hidden, system or missing one: false); raises as
// SearchDirectory does.
FilePlace FindPlace(std::string_view path, bool* plainFile);
// Where the open file `number` was opened (empty where its directory was
// not resolved).
FilePlace PlaceOfOpenFile(int number);
// DeleteFiles of the one file at place.
void DeleteFile(const FilePlace& place);
void RenameFile(const FilePlace& place, const FilePlace& newPlace);
FileIdentity IdentityOfPath(const FilePlace& place);
void CheckOwnerCanBeKept(const FilePlace& place);
void RefuseOtherNames(const FilePlace& place, std::string_view ownBackup);
void FlushDirectoryOf(const FilePlace& place);
bool LinkFile(const FilePlace& place, const FilePlace& newPlace);
void ReplaceFile(const FilePlace& place, const FilePlace& targetPlace);
bool DiscardOwnFile(const FilePlace& place, const FileIdentity& identity);

// --- Others working beside the run -----------------------------------------
// Takes the exclusive lock of the directory that holds path, never waiting,
// and holds it until the process ends (or the next call). Another holder
// fails with 70, its line naming the holder's process and user, and
// speaking of another run only when the holder is one; a directory that
// cannot be opened with 76 or 75. Where the
// file system has no such locks, the run goes on without one. Gives the
// place of path in the directory locked.
FilePlace LockDirectoryOf(std::string_view path);
// Looks again at the open text file `number` (read to its end before):
// gives the bytes that were appended since it was read, whole lines only.
// Any other change (bytes read before changed or gone, a last line still
// unfinished after a short wait) fails with 70, the reason saying what
// changed; keptIn, where the change is kept (the backup), is the failure's
// new name. With keptIn empty it is a look at a file that was left as it
// was.
Bytes LinesAppendedSinceRead(int number, std::string_view keptIn);
// The same, and the lines given count as read from then on: the next look
// gives only what was appended after them.
Bytes TakeLinesAppendedSinceRead(int number, std::string_view keptIn);
// The same once no other program writes the file: waits a moment (about a
// second in all) until every program that had it open for writing has
// closed it, and holds any program that opens it for writing meanwhile in
// its opening until the look is done (a read lease). Where the host gives
// no such hold (file systems without leases, a run that neither owns the
// file nor may lease it) or a program keeps the file open for writing
// longer, the look is taken without it.
Bytes LinesAppendedOnceWritersLeft(int number, std::string_view keptIn);
// Holds every other program's opening of the open file `number` (open for
// writing, and open in no other program) in its opening until
// LetOthersOpen (a write lease): what the run writes to it meanwhile no
// program can have measured or overwritten. False, holding nothing, where
// the host gives no such hold or another program has the file open.
bool HoldOthersOpenings(int number);
// Lets the programs held in their opening of `number` go on. Never raises.
void LetOthersOpen(int number);
// Writes lines that end in CR LF each to the end of the open file `number`,
// after what it still buffers, in one write that the file takes whole or
// not at all: a part it took is taken back through the handle (the file cut
// back to its length before the write, unless another program wrote after
// that part), so that the file never ends in a piece of a line. 61 for a
// full disk or the file-size limit (the entry is closed then), else as a
// write.
void AppendLinesWhole(int number, std::string_view lines);
// Appends lines to the file at path as any program appends to it (opened in
// TextAppend, its locks honoured), each write going to the file's end in
// the same step, so that they never overwrite a line another program
// appends at that moment; whole or not at all, as AppendLinesWhole.
void AppendLinesAtTheEnd(std::string_view path, std::string_view lines);

// --- What a failure is about -----------------------------------------------
// Every operation above that fails raises a Failure whose context tells what
// it did (its words), to which file (the DOS path, canonical where it could
// be made, and the host path it mapped to at that moment) and why it was
// refused (the host's errno, or the system's own reason; a missing directory
// of the path is named as the reason).
// The canonical form of a DOS path, or the path as given when it has none.
// Never raises.
Bytes DosPathOf(std::string_view path);
// The place of the file a DOS path names: its canonical form, the host path
// it maps to (where the file is or would be created; empty when it maps to
// none), and the directory that is missing when one of the path's
// directories does not exist: then the host path is the missing directory's
// followed by the rest of the DOS path's components as written
// (C:\NOUSERS\USER.BBS: /srv/bbs/NOUSERS/USER.BBS, /srv/bbs/NOUSERS is missing).
// Never raises.
FailurePlace PlaceOfFile(std::string_view dosPath);
// What stands under a DOS path's name when it is no file: "a directory",
// "a FIFO", "a device" or "a socket" (a symbolic link followed); empty when
// a file or nothing stands there. Never raises.
std::string_view WhatStandsAt(std::string_view dosPath);

// Files named by host paths (--report, --metrics): each gives an empty text
// when it worked, else why not in the host's words; none raises. The append
// is one write with O_APPEND to a regular file of one name (created with
// mode 0644), taken back when only a part of it got in; the replacement a
// new file of mode 0644 in the same directory, renamed over the old one.
// Neither follows a symbolic link at the file itself.
std::string AppendToHostFile(const std::string& path, std::string_view bytes);
std::string ReplaceHostFile(const std::string& path, std::string_view bytes);
// The first limit bytes of a regular file; empty when there is none.
std::string ReadHostFileStart(const std::string& path, std::size_t limit);

