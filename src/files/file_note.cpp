// The note of the file operation under way: what it does, to which file, and
// why the host or the system refused it. The ends of a failed run read it.
#include "base/failure.h"
#include "files/files_internal.h"

namespace {
FileNote& Note() {
  static FileNote note;
  return note;
}
}  // namespace

FileNote& CurrentNote() { return Note(); }

FileNote LastFileOperation() { return Note(); }

void BeginNote(FileOperation operation, std::string_view path) {
  FileNote& note = Note();
  note.operation = operation;
  // Assigned in place: the lines of a file are noted one by one, and the
  // path's storage is reused.
  note.dosPath.assign(path);
  note.newPath.clear();
  note.hostError = 0;
  note.reason = nullptr;
}

void BeginNoteOfNumber(FileOperation operation, int number) {
  const OpenFileEntry* entry = FindOpenFile(number);
  BeginNote(operation, entry ? std::string_view(entry->path) : std::string_view());
}

void NoteHostError(int error) {
  Note().hostError = error;
  Note().reason = nullptr;
}

void NoteReason(const char* reason) {
  Note().reason = reason;
  Note().hostError = 0;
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
