// The open-file table: run-wide, keyed by file number, empty at the start
// and again at the end of a run.
#include <cerrno>

#include <array>
#include <map>
#include <optional>
#include <utility>

#include "base/failure.h"
#include "dosnames/dosnames.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "files/refusals.h"
#include "files/resolved_directories.h"
#include "host/host.h"

namespace {

std::map<int, OpenFileEntry>& Table() {
  static std::map<int, OpenFileEntry> table;
  return table;
}

// The index is made again whenever the table changes (map nodes stay where
// they are, but an entry that goes must not be found).
OpenFileIndex& Index() { return IndexOfOpenFiles(); }
void IndexTable() {
  Index().fill(nullptr);
  for (auto& [number, entry] : Table()) {
    if (number >= 0 && number <= kHighestFileNumber) Index()[static_cast<std::size_t>(number)] = &entry;
  }
}
std::function<void()>& EventHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

OpenFileEntry* FindOpenFileBeyondIndex(int number) {
  auto found = Table().find(number);
  return found == Table().end() ? nullptr : &found->second;
}

OpenFileEntry& OpenFileOrRaise(int number) {
  OpenFileEntry* entry = FindOpenFile(number);
  if (!entry) Raise(kBadFileNumber);
  return *entry;
}

OpenFileEntry& AddOpenFile(OpenFileEntry entry) {
  const int number = entry.number;
  OpenFileEntry& added = Table().insert_or_assign(number, std::move(entry)).first->second;
  IndexTable();
  return added;
}

int DropOpenFile(int number) {
  auto found = Table().find(number);
  if (found == Table().end()) return 0;
  const int handle = found->second.handle;
  Table().erase(found);
  IndexTable();
  return Host().close(handle) == 0 ? 0 : errno;
}

bool SamePath(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] == '/' ? '\\' : a[i];
    const char y = b[i] == '/' ? '\\' : b[i];
    if (x != y) return false;
  }
  return true;
}

bool PathIsOpen(std::string_view canonical, bool writingOnly) {
  for (const auto& [number, entry] : Table()) {
    if (SamePath(entry.path, canonical) && (!writingOnly || IsWritingMode(entry.mode))) return true;
  }
  return false;
}

void AnnounceFileEvent() {
  if (EventHook()) EventHook()();
}

void SetFileEventHook(std::function<void()> hook) { EventHook() = std::move(hook); }

int FreeFileNumber() {
  int number = 1;
  for (const auto& entry : Table()) {
    if (entry.first != number) break;
    ++number;
  }
  return number;
}

void CloseFile(int number) {
  OpenFileEntry* entry = FindOpenFile(number);
  if (!entry) return;
  // The entry goes before the failure travels: its path is kept for it.
  const Bytes path = entry->path;
  DuringOperation(kCloseWords, path, [&] {
    AnnounceFileEvent();
    try {
      FlushPendingOutput(*entry);
    } catch (const Failure&) {
      // Whatever the write did, the file is closed before the code travels.
      DropOpenFile(number);
      throw;
    }
    const int error = DropOpenFile(number);
    if (error != 0) Raise(TransferFailureCode(error), HostRefused(error));
  });
}

// Every entry is closed even when one of them fails; the first failure is
// raised again once the table is empty, as it was (not as the last file
// closed failed).
void CloseAllFiles() {
  std::optional<Failure> first;
  while (!Table().empty()) {
    try {
      CloseFile(Table().begin()->first);
    } catch (const Failure& failure) {
      if (!first) first = failure;
    }
  }
  if (first) throw *first;
}

void ResetFileServices() {
  Table().clear();
  IndexTable();
  ForgetFoundSpellings();
  ForgetDriveAnswers();
  ForgetFileSystems();
  ReleaseDirectoryLock();
  ForgetResolvedDirectories();
}
