// The host's refusals sorted into the conditions (a missing directory,
// denied access, a lock, a full disk) from which each operation takes its
// failure code: all of them in refusals.cpp.
#pragma once

#include "base/failure.h"
#include "files/files.h"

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
