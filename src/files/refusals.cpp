// The host's errno values sorted into the conditions (a missing directory,
// denied access, a lock, a full disk) from which the openings, reads, writes
// and closes take their failure codes, the host's error noted for the
// diagnostic. Deleting, renaming, linking, flushing and the run lock sort
// the few errors of their own calls where they make them.
#include <errno.h>

#include "base/failure.h"
#include "files/files_internal.h"

Refusal RefusalOf(int error) {
  NoteHostError(error);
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

int TransferFailureCode(int error) {
  NoteHostError(error);
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case EAGAIN:
    case ETXTBSY:
      return kPermissionDenied;
    default:
      return kPathAccessError;
  }
}
