// The open-file table: the run's, by file number, empty at the start and
// again at the end of a run.
#include <cerrno>

#include <memory>
#include <optional>
#include <utility>

#include "base/failure.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "files/refusals.h"
#include "host/host.h"

void FreeOpenFileEntry::operator()(OpenFileEntry* entry) const { delete entry; }

FileServicesState* UseFileServicesState(FileServicesState* state) { return std::exchange(filesInUse, state); }

OpenFileEntry& OpenFileOrRaise(int number) {
  OpenFileEntry* entry = FindOpenFile(number);
  if (!entry) Raise(kBadFileNumber);
  return *entry;
}

OpenFileEntry& AddOpenFile(OpenFileEntry entry) {
  const int number = entry.number;
  if (number < 0 || number > kHighestFileNumber) Raise(kBadFileNumber);
  auto& slot = RunFiles().open[static_cast<std::size_t>(number)];
  slot.reset(new OpenFileEntry(std::move(entry)));
  return *slot;
}

int DropOpenFile(int number) {
  OpenFileEntry* entry = FindOpenFile(number);
  if (!entry) return 0;
  const int handle = entry->handle;
  RunFiles().open[static_cast<std::size_t>(number)].reset();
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
  for (const auto& entry : RunFiles().open) {
    if (entry && SamePath(entry->path, canonical) && (!writingOnly || IsWritingMode(entry->mode))) return true;
  }
  return false;
}

void AnnounceFileEvent() {
  if (RunFiles().eventHook) RunFiles().eventHook();
}

// Past the last number: no number is free (the opening refuses it).
int FreeFileNumber() {
  int number = 1;
  while (number <= kHighestFileNumber && RunFiles().open[static_cast<std::size_t>(number)]) ++number;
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
  for (int number = 0; number <= kHighestFileNumber; ++number) {
    if (!FindOpenFile(number)) continue;
    try {
      CloseFile(number);
    } catch (const Failure& failure) {
      if (!first) first = failure;
    }
  }
  if (first) throw *first;
}
