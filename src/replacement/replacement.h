// The safe replacement of the data file: what it needs beyond opening,
// reading and writing files. The run lock (one run at a time on a data
// file's directory), the identity of a file (to notice that it changed),
// the owner check and the refusal of a file with other names, the copy's
// access and the traits it takes over, the second name, the rename over,
// the directory's flush, and the second look at what another program wrote
// to the old data file meanwhile, with the leases that hold such programs
// out. Built on the file services (files/); datafile/replace.cpp keeps the
// order of the steps.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.h"
#include "files/files.h"

// --- The run lock ------------------------------------------------------------
// Takes the exclusive lock of the directory that holds path, never waiting,
// and holds it until the process ends (or the next call). Another holder
// fails with 70, its line naming the holder's process and user, and
// speaking of another run only when the holder is one; a directory that
// cannot be opened with 76 or 75. Where the
// file system has no such locks, the run goes on without one. Gives the
// place of path in the directory locked.
FilePlace LockDirectoryOf(std::string_view path);

// --- Who the files are, and whether the run may replace them --------------
// Who a file is (its device and inode), with its size and modification
// time, so that a change in place shows too; known = false: no file.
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

// --- The same on a place of a directory resolved once ----------------------
// The operations above for a file's FilePlace (files.h): they act on the
// entry found once, through its directory's handle.
FileIdentity IdentityOfPath(const FilePlace& place);
void CheckOwnerCanBeKept(const FilePlace& place);
void RefuseOtherNames(const FilePlace& place, std::string_view ownBackup);
void FlushDirectoryOf(const FilePlace& place);
bool LinkFile(const FilePlace& place, const FilePlace& newPlace);
void ReplaceFile(const FilePlace& place, const FilePlace& targetPlace);
bool DiscardOwnFile(const FilePlace& place, const FileIdentity& identity);

// --- The second look and its leases -----------------------------------------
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
