// A data file with more than one name: on a host where anyone may give a
// file of root's a second name (fs.protected_hardlinks = 0), a name planted
// as QUINDARA.DAT would make the run copy that file's lines into a new data
// file and log them. The one second name a run itself gives it is the
// backup beside it, and that one is left by a run that ended in between.
#include <errno.h>

#include <string>

#include "base/failure.h"
#include "files/files_internal.h"
#include "host/host.h"

namespace {

void RefuseNames(std::string_view path, std::string_view ownBackup) {
  const HostLocation where = ExistingFile(CanonicalPath(path));
  if (S_ISLNK(where.info.st_mode) || where.info.st_nlink <= 1) return;
  if (where.info.st_nlink == 2 && !ownBackup.empty()) {
    const HostLocation backup = LocateToAct(CanonicalPath(ownBackup));
    if (backup.exists && backup.hostDirectory == where.hostDirectory && backup.info.st_dev == where.info.st_dev &&
        backup.info.st_ino == where.info.st_ino) {
      return;
    }
  }
  Raise(kPathAccessError, Because("it has " + std::to_string(where.info.st_nlink) +
                                  " names (hard links), and a file with other names is never copied or replaced"));
}

}  // namespace

void RefuseOtherNames(std::string_view path, std::string_view ownBackup) {
  DuringOperation(kOpenWords, path, [&] { RefuseNames(path, ownBackup); });
}
