// Who a file is: its device, inode, size and modification time, by its
// handle or by the entry a path or a place names now, to notice that it
// changed or was swapped.
#include <errno.h>

#include "base/failure.h"
#include "files/host_places.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "host/host.h"
#include "replacement/replacement.h"

namespace {

FileIdentity IdentityOf(const struct stat& info) {
  FileIdentity identity;
  identity.known = true;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modifiedNanoseconds =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return identity;
}

}  // namespace

FileIdentity IdentityOfOpenFile(int number) {
  return DuringOperationOn(kLookWords, number, [&] {
    const OpenFileEntry& entry = OpenFileOrRaise(number);
    struct stat info {};
    if (Host().fstat(entry.handle, &info) != 0) Raise(kPathAccessError, HostRefused(errno));
    return IdentityOf(info);
  });
}

namespace {

FileIdentity IdentityAt(const HostLocation& where) {
  struct stat info {};
  if (where.directoryMissing || !where.exists || Host().stat(where.hostPath.c_str(), &info) != 0) {
    return FileIdentity{};
  }
  return IdentityOf(info);
}

}  // namespace

FileIdentity IdentityOfPath(std::string_view path) {
  return DuringOperation(kLookWords, path, [&] { return IdentityAt(LocateToAct(CanonicalPath(path))); });
}

FileIdentity IdentityOfPath(const FilePlace& place) {
  return DuringOperation(kLookWords, place.dosPath, [&] { return IdentityAt(LocateAt(place)); });
}
