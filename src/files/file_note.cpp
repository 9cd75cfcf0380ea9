// The note of the file operation under way: what it does, to which file, and
// why the host or the system refused it. The ends of a failed run read it.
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

std::string HostPathOf(std::string_view dosPath) {
  if (dosPath.empty()) return std::string();
  // Reading the host's names again must not disturb the note it explains.
  const FileNote kept = Note();
  std::string hostPath;
  try {
    hostPath = LocateOnHost(CanonicalPath(dosPath)).hostPath;
  } catch (const Failure&) {
    // A path that maps to no host path has none to show.
  }
  Note() = kept;
  return hostPath;
}
