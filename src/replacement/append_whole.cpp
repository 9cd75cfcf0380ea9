// Lines carried over to the end of a file whole or not at all: the file
// never ends in a piece of a line.
#include <cerrno>

#include "base/failure.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "files/refusals.h"
#include "host/host.h"
#include "replacement/replacement.h"

namespace {

// A part of the lines that the file took is cut off again, when nothing
// else was written after it: the file ends where it ended before.
bool TakeBackPart(int handle, std::int64_t lengthBefore, std::int64_t written) {
  FileFacts after{};
  return Host().fstat(handle, &after) == 0 && after.size == lengthBefore + written &&
         Host().ftruncate(handle, lengthBefore) == 0;
}

void AppendWholeToEntry(OpenFileEntry& entry, std::string_view lines) {
  if (!IsWritingMode(entry.mode)) Raise(kBadFileMode);
  FlushPendingOutput(entry);
  if (lines.empty()) return;
  FileFacts before{};
  if (Host().fstat(entry.handle, &before) != 0) RaiseTransferFailure(errno);
  std::int64_t done = Host().write(entry.handle, lines.data(), lines.size());
  std::int64_t written = done;
  // A part taken: the rest once more, so that the host says why it takes
  // no more (a full disk, the file-size limit).
  if (done > 0 && static_cast<std::size_t>(done) < lines.size()) {
    const std::size_t rest = lines.size() - static_cast<std::size_t>(done);
    written = Host().write(entry.handle, lines.data() + done, rest);
    if (written > 0) done += written;
  }
  if (done >= 0 && static_cast<std::size_t>(done) == lines.size()) return;
  const int error = errno;
  const int code = written >= 0 ? kDiskFull : TransferFailureCode(error);
  FailureContext context = written >= 0 ? Because("the disk is full") : HostRefused(error);
  if (done > 0 && !TakeBackPart(entry.handle, before.size, done)) {
    context = Because("the file took only a part of the lines, which could not be taken back");
  }
  // The entry may go before the failure is described: its path stays.
  context.file.dosPath = entry.path;
  if (code == kDiskFull) DropOpenFile(entry.number);
  Raise(code, std::move(context));
}

}  // namespace

void AppendLinesWhole(int number, std::string_view lines) {
  DuringOperationOn(kWriteWords, number, [&] { AppendWholeToEntry(OpenFileOrRaise(number), lines); });
}

void AppendLinesAtTheEnd(std::string_view path, std::string_view lines) {
  const int number = FreeFileNumber();
  OpenFile(path, number, FileMode::TextAppend);
  if (Host().appendAtEveryWrite(OpenFileOrRaise(number).handle) != 0) {
    FailureContext context = HostRefused(errno);
    context.words = kWriteWords;
    context.file = PlaceOfFile(path);
    DropOpenFile(number);
    Raise(kPathAccessError, std::move(context));
  }
  AppendLinesWhole(number, lines);
  CloseFile(number);
}
