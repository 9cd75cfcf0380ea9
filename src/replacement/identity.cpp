// Who a file is: its device, inode, size and modification time, by its
// handle or by the entry a path or a place names now, to notice that it
// changed or was swapped.
#include <cerrno>

#include "base/failure.h"
#include "files/host_places.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "host/host.h"
#include "replacement/replacement.h"

namespace {

FileIdentity IdentityOf(const FileFacts& info) {
  FileIdentity identity;
  identity.known = true;
  identity.device = info.device;
  identity.inode = info.inode;
  identity.size = info.size;
  identity.modifiedNanoseconds = info.modifiedNanoseconds;
  return identity;
}

}  // namespace

FileIdentity IdentityOfOpenFile(int number) {
  return DuringOperationOn(kLookWords, number, [&] {
    const OpenFileEntry& entry = OpenFileOrRaise(number);
    FileFacts info{};
    if (Host().fstat(entry.handle, &info) != 0) Raise(kPathAccessError, HostRefused(errno));
    return IdentityOf(info);
  });
}

namespace {

FileIdentity IdentityAt(const HostLocation& where) {
  FileFacts info{};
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
