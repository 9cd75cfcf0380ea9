// Whether a run can give the new data file the old one's owner and group.
// Only root may give a file to someone else; an ordinary user may give a
// file it owns to a group it is in. A run as the wrong user would otherwise
// leave a data file that the BBS can no longer write, and say nothing.
#include <string>

#include "base/failure.h"
#include "files/host_places.h"
#include "files/lock_holders.h"
#include "files/operation_words.h"
#include "host/host.h"
#include "replacement/replacement.h"

namespace {

void CheckOwnerOf(const HostLocation& where, std::string_view path) {
  // The opening would refuse it as well; refused here, nothing is created,
  // and the line says what the opening would have said.
  if (where.info.kind == FileKind::SymbolicLink) {
    FailureContext context = Because("it is a symbolic link");
    context.words = kOpenWords;
    context.file = PlaceOfFile(path);
    Raise(kPathAccessError, std::move(context));
  }
  const UserId user = Host().geteuid();
  if (user == 0) return;
  const bool owner = where.info.owner == user;
  if (owner && RunIsInGroup(where.info.group)) return;
  const std::string fileOwner = UserText(where.info.owner), fileGroup = GroupText(where.info.group);
  Raise(kConflictOrProtected, Because("it belongs to " + fileOwner + " and group " + fileGroup + ", and this run is " +
                                   UserText(user) + (owner ? ", not in that group" : ", not its owner") +
                                   "; run it as root or as " + fileOwner + " in group " + fileGroup));
}

}  // namespace

void CheckOwnerCanBeKept(std::string_view path) {
  DuringOperation(kOwnershipWords, path, [&] { CheckOwnerOf(ExistingFile(CanonicalPath(path)), path); });
}

void CheckOwnerCanBeKept(const FilePlace& place) {
  DuringOperation(kOwnershipWords, place.dosPath, [&] { CheckOwnerOf(ExistingAt(place), place.dosPath); });
}
