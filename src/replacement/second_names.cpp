// A data file with more than one name: on a host where anyone may give a
// file of root's a second name (fs.protected_hardlinks = 0), a name planted
// as QUINDARA.DAT would make the run copy that file's lines into a new data
// file and log them. The one second name a run itself gives it is the
// backup beside it, and that one is left by a run that ended in between.
#include <cerrno>

#include <string>

#include "base/failure.h"
#include "files/host_places.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "host/host.h"
#include "replacement/replacement.h"

namespace {

// The file of info, found in the directory of `path`: refused when it has
// a name besides itself other than the backup beside it.
void RefuseNamesOf(const FileFacts& info, std::string_view path, std::string_view ownBackup) {
  if (info.kind == FileKind::SymbolicLink || info.links <= 1) return;
  if (info.links == 2 && !ownBackup.empty()) {
    const HostLocation backup = LocateToAct(CanonicalPath(ownBackup));
    const HostLocation file = LocateToAct(CanonicalPath(path));
    if (backup.exists && backup.hostDirectory == file.hostDirectory && backup.info.device == info.device &&
        backup.info.inode == info.inode) {
      return;
    }
  }
  Raise(kPathAccessError, Because("it has " + std::to_string(info.links) +
                                  " names (hard links), and a file with other names is never copied or replaced"));
}

}  // namespace

void RefuseOtherNames(std::string_view path, std::string_view ownBackup) {
  DuringOperation(kOpenWords, path,
                  [&] { RefuseNamesOf(ExistingFile(CanonicalPath(path)).info, path, ownBackup); });
}

void RefuseOtherNames(const FilePlace& place, std::string_view ownBackup) {
  DuringOperation(kOpenWords, place.dosPath, [&] { RefuseNamesOf(ExistingAt(place).info, place.dosPath, ownBackup); });
}

void RefuseOtherNamesOfOpenFile(int number, std::string_view ownBackup) {
  DuringOperationOn(kOpenWords, number, [&] {
    const OpenFileEntry& entry = OpenFileOrRaise(number);
    FileFacts info{};
    if (Host().fstat(entry.handle, &info) != 0) Raise(kPathAccessError, HostRefused(errno));
    RefuseNamesOf(info, entry.path, ownBackup);
  });
}
