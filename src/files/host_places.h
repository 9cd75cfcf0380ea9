// Where a file is on the host, for an operation on it: its canonical names,
// its host location (by path, or by a place in a resolved directory), and
// the checks of a new name.
#pragma once

#include <string_view>

#include "base/bytes.h"
#include "dosnames/dosnames.h"
#include "files/files.h"

// The two names of a rename or a link.
struct CanonicalNames {
  Bytes from, to;
};
// Both names made canonical; a wildcard in either last component refuses
// them with 64 (for wildcardReason), two drives with 74.
CanonicalNames CanonicalNamesOf(std::string_view path, std::string_view newPath, const char* wildcardReason);
// A new name whose directory is missing fails with 76; one that is taken,
// when it must be free, with 58.
void CheckNewName(const HostLocation& target, bool mustBeFree);
// Where the file at a canonical path is, for an operation on it: a link
// among its directories that a run as root does not follow refuses it as
// denied access (75), naming whose link it is.
HostLocation LocateToAct(std::string_view canonical);
// Where the file at a canonical path is; 76 when a directory of the path
// is missing, 53 when the file is.
HostLocation ExistingFile(std::string_view canonical);
// LocateToAct and ExistingFile for a place: its entry looked at (one lstat
// through the directory's handle), or, where its directory is not
// resolved, its path.
HostLocation LocateAt(const FilePlace& place);
HostLocation ExistingAt(const FilePlace& place);
// The place's directory is still the one the run resolved.
bool PlaceIsResolved(const FilePlace& place);
// The place of a location found for a canonical path (its directory
// resolved once, or no place).
FilePlace PlaceOfLocation(std::string_view canonical, const HostLocation& where);
// The checks of CanonicalNamesOf, for two places.
void CheckTwoPlaces(const FilePlace& place, const FilePlace& newPlace, const char* wildcardReason);
