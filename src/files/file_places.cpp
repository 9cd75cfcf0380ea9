// The places of the files of a directory resolved once: found once, by
// their DOS names, and from then on reached by the directory's handle and
// the entry's name, so that no later operation looks for them again.
#include <cerrno>

#include "base/failure.h"
#include "files/host_places.h"
#include "files/open_files.h"
#include "host/host.h"

// A place that outlived its directory's resolution (a test that runs the
// phases again) is reached by its path.
bool PlaceIsResolved(const FilePlace& place) {
  return !place.hostDirectory.empty() && !place.hostName.empty() &&
         ResolvedHostDirectory(DirectoryPartOf(place.dosPath)) == place.hostDirectory;
}

FilePlace PlaceOfLocation(std::string_view canonical, const HostLocation& where) {
  FilePlace place;
  place.dosPath = canonical;
  if (where.directoryMissing || where.hostName.empty() ||
      ResolvedHostDirectory(DirectoryPartOf(canonical)) != where.hostDirectory) {
    return place;
  }
  place.hostDirectory = where.hostDirectory;
  place.hostName = where.hostName;
  return place;
}

HostLocation LocateAt(const FilePlace& place) {
  if (!PlaceIsResolved(place)) return LocateToAct(CanonicalPath(place.dosPath));
  HostLocation where;
  where.hostDirectory = place.hostDirectory;
  where.hostName = place.hostName;
  where.hostPath = JoinHostPath(place.hostDirectory, place.hostName);
  if (Host().lstat(where.hostPath.c_str(), &where.info) == 0) {
    where.exists = true;
  } else if (errno == ENOTDIR) {
    where.directoryMissing = true;
  }
  return where;
}

HostLocation ExistingAt(const FilePlace& place) {
  const HostLocation where = LocateAt(place);
  if (where.directoryMissing) Raise(kPathNotFound, Because("a directory of the path does not exist"));
  if (!where.exists) Raise(kFileNotFound, Because("no such file"));
  return where;
}

void CheckTwoPlaces(const FilePlace& place, const FilePlace& newPlace, const char* wildcardReason) {
  if (HasWildcard(LastComponentOf(place.dosPath)) || HasWildcard(LastComponentOf(newPlace.dosPath))) {
    Raise(kBadFileName, Because(wildcardReason));
  }
  // A name without a place gets the path rules' own refusal.
  if (place.dosPath.empty() || newPlace.dosPath.empty()) {
    CanonicalNamesOf(place.dosPath, newPlace.dosPath, wildcardReason);
    return;
  }
  if (place.dosPath[0] != newPlace.dosPath[0]) {
    Raise(kRenameAcrossDisks, Because("the names lie on two drives"));
  }
}

FilePlace PlaceOfOpenFile(int number) {
  const OpenFileEntry* entry = FindOpenFile(number);
  if (!entry) return {};
  return {entry->path, entry->hostDirectory, entry->hostName};
}
