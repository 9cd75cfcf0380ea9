// The note of the file operation under way: what it does, to which file, and
// why the host or the system refused it. The ends of a failed run read it.
#include <string>
#include <vector>

#include "base/failure.h"
#include "files/files_internal.h"

namespace {
// The note as it stands, its path perhaps still to be taken from an entry.
FileNote& RawNote() {
  static FileNote note;
  return note;
}

// The open file whose path the note's path is, not yet copied: the lines of
// a file are noted one by one, most of them never read, and the path need
// not be copied for each. Null when dosPath holds the path.
const OpenFileEntry*& PathFrom() {
  static const OpenFileEntry* entry = nullptr;
  return entry;
}

// The note with its path in place.
FileNote& Note() {
  SettleNotePath();
  return RawNote();
}

// Everything but the path starts afresh with each operation.
void RestartNote(FileOperation operation) {
  FileNote& note = RawNote();
  note.operation = operation;
  note.newPath.clear();
  note.hostError = 0;
  note.reason = nullptr;
}
}  // namespace

void SettleNotePath() {
  if (PathFrom() == nullptr) return;
  // Assigned in place: the path's storage is reused.
  RawNote().dosPath.assign(PathFrom()->path);
  PathFrom() = nullptr;
}

FileNote& CurrentNote() { return Note(); }

FileNote LastFileOperation() { return Note(); }

void BeginNote(FileOperation operation, std::string_view path) {
  RestartNote(operation);
  PathFrom() = nullptr;
  RawNote().dosPath.assign(path);
}

void BeginNoteOfNumber(FileOperation operation, int number) {
  const OpenFileEntry* entry = FindOpenFile(number);
  if (entry == nullptr) {
    BeginNote(operation, std::string_view());
    return;
  }
  RestartNote(operation);
  PathFrom() = entry;
}

void NoteHostError(int error) {
  RawNote().hostError = error;
  RawNote().reason = nullptr;
}

void NoteReason(const char* reason) {
  RawNote().reason = reason;
  RawNote().hostError = 0;
}

namespace {
// A path that the DOS names refuse gives its reason to the note, as every
// other refusal of a file operation does.
struct PathReasonsNoted {
  PathReasonsNoted() { SetPathReasonNote(&NoteReason); }
} const kPathReasonsNoted;
}  // namespace

Bytes DosPathOf(std::string_view path) {
  const FileNote kept = Note();
  Bytes canonical(path);
  try {
    canonical = CanonicalPath(path);
  } catch (const Failure&) {
  }
  Note() = kept;
  return canonical;
}

namespace {

std::size_t HostSegments(std::string_view hostPath) {
  std::size_t segments = 0;
  for (std::size_t at = 0; at < hostPath.size(); ++at) {
    if (hostPath[at] != '/' && (at == 0 || hostPath[at - 1] == '/')) ++segments;
  }
  return segments;
}

// Where a directory of the path is missing, the lookup stops at the first
// one: its host path, and the rest of the DOS path's components as written
// after it, make the file's own host path.
HostPlace PlaceUnderMissingDirectory(const HostLocation& location, std::string_view canonical) {
  const PathParts parts = SplitCanonical(canonical);
  std::vector<std::string_view> named;
  for (const std::string& component : parts.components) {
    if (!component.empty()) named.push_back(component);
  }
  const std::size_t looked = HostSegments(location.hostPath) - HostSegments(DriveRoot(parts.drive));
  HostPlace place;
  if (looked >= named.size() && !parts.components.empty() && !parts.components.back().empty()) {
    // Only the file's own directory could not be read.
    place.hostPath = location.hostPath;
    place.missingDirectory = location.hostDirectory;
    return place;
  }
  place.missingDirectory = location.hostPath;
  place.hostPath = location.hostPath;
  for (std::size_t i = looked; i < named.size(); ++i) {
    place.hostPath += '/';
    place.hostPath += named[i];
  }
  return place;
}

}  // namespace

HostPlace HostPlaceOf(std::string_view dosPath) {
  if (dosPath.empty()) return {};
  // Reading the host's names again must not disturb the note it explains.
  const FileNote kept = Note();
  HostPlace place;
  try {
    const Bytes canonical = CanonicalPath(dosPath);
    const HostLocation location = LocateOnHost(canonical);
    place = location.directoryMissing ? PlaceUnderMissingDirectory(location, canonical)
                                      : HostPlace{location.hostPath, std::string()};
  } catch (const Failure&) {
    // A path that maps to no host path has none to show.
  }
  Note() = kept;
  return place;
}

std::string HostPathOf(std::string_view dosPath) { return HostPlaceOf(dosPath).hostPath; }
