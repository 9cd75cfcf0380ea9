// The host's errno values sorted into failure codes, for every operation in
// one place: the conditions (a missing directory, denied access, a lock, a
// drive that is not ready) from which each opening takes its code by its
// mode, and the codes of the transfers, deletions, renames and links.
#include <cerrno>

#include "base/failure.h"
#include "files/refusals.h"

Refusal RefusalOf(int error) {
  switch (error) {
    case ENOTDIR:
      return Refusal::MissingDirectory;
    case EMFILE:
    case ENFILE:
      return Refusal::TooManyFiles;
    case ENOENT:
      return Refusal::MissingFile;
    case EACCES:
    case EPERM:
    case EISDIR:
      return Refusal::AccessDenied;
    // Another program's use of the file refuses ours: a lease, a mandatory
    // lock, a program being run from it.
    case EAGAIN:
    case ETXTBSY:
    case EBUSY:
      return Refusal::SharingConflict;
    case EROFS:
      return Refusal::WriteProtected;
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return Refusal::DriveNotReady;
    default:
      return Refusal::Other;
  }
}

int OpenFailureCode(Refusal refusal, FileMode mode, bool readsOnly) {
  const bool read = mode == FileMode::TextRead;
  switch (refusal) {
    case Refusal::MissingDirectory:
      return kPathNotFound;
    case Refusal::TooManyFiles:
      return kTooManyFiles;
    case Refusal::MissingFile:
      // A file that is only read is never created; for one that would be,
      // the created file's directory vanished.
      return readsOnly ? kFileNotFound : kPathNotFound;
    case Refusal::AccessDenied:
      return kPathAccessError;
    case Refusal::SharingConflict:
      return read ? kConflictOrProtected : mode == FileMode::TextCreate ? kTooManyFiles : kPathAccessError;
    case Refusal::WriteProtected:
      return read ? kPathAccessError : kConflictOrProtected;
    case Refusal::DriveNotReady:
      return read ? kPathAccessError : kDiskNotReady;
    case Refusal::Other:
      break;
  }
  return mode == FileMode::TextCreate ? kTooManyFiles : kPathAccessError;
}

int TransferFailureCode(int error) {
  switch (error) {
    // A file-size limit (ulimit -f) stops a write as a full disk does.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EAGAIN:
    case ETXTBSY:
      return kConflictOrProtected;
    default:
      return kPathAccessError;
  }
}

int DirectoryOpenFailureCode(int error) {
  return error == ENOENT || error == ENOTDIR ? kPathNotFound : kPathAccessError;
}

int FlushFailureCode(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? kDiskFull : kPathAccessError;
}

int DeleteFailureCode(int error) {
  return error == EACCES || error == EPERM || error == EROFS ? kPathAccessError : kFileNotFound;
}

int RenameFailureCode(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EEXIST:
    case ENOTEMPTY:
    case EACCES:
    case EPERM:
      return kFileAlreadyExists;
    case EXDEV:
      return kRenameAcrossDisks;
    default:
      return kIllegalFunctionCall;
  }
}

int LinkFailureCode(int error) {
  switch (error) {
    case EEXIST:
      return kFileAlreadyExists;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EXDEV:
      return kRenameAcrossDisks;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    default:
      return kPathAccessError;
  }
}

int ReplaceFailureCode(int error) {
  // A directory or another entry that cannot be replaced stands at the name.
  if (error == EISDIR || error == ENOTEMPTY || error == EEXIST) return kFileAlreadyExists;
  return LinkFailureCode(error);
}
