// Positioned reads of record files: straight into the caller's buffer, and
// the position set only when the file does not already stand there.
#include <errno.h>

#include <cstdint>

#include "base/failure.h"
#include "files/files_internal.h"
#include "host/host.h"

namespace {
constexpr std::int64_t kPositionUnknown = -1;
constexpr std::int64_t kLargestOffset = INT32_MAX;
}  // namespace

int ReadBytesAt(int number, std::int64_t offset, Bytes& buffer, int count) {
  BeginNoteOfNumber(FileOperation::Read, number);
  if (offset < 0 || offset > kLargestOffset) Raise(kBadRecordNumber);
  OpenFileEntry& entry = OpenFileOrRaise(number);
  if (entry.mode != FileMode::Record) Raise(kBadFileMode);
  if (count <= 0) return 0;
  CheckTextLength(static_cast<std::size_t>(count));
  if (entry.position != offset) {
    entry.position = kPositionUnknown;
    if (Host().lseek(entry.handle, static_cast<off_t>(offset), SEEK_SET) < 0) {
      NoteHostError(errno);
      Raise(kBadRecordNumber);
    }
    entry.position = offset;
  }
  buffer.assign(static_cast<std::size_t>(count), '\0');
  std::size_t delivered = 0;
  while (delivered < buffer.size()) {
    const ssize_t n = Host().read(entry.handle, buffer.data() + delivered, buffer.size() - delivered);
    if (n < 0) {
      // Where the handle stands after a failed read is not known.
      entry.position = kPositionUnknown;
      Raise(TransferFailureCode(errno));
    }
    if (n == 0) break;
    delivered += static_cast<std::size_t>(n);
  }
  entry.position += static_cast<std::int64_t>(delivered);
  entry.atEnd = delivered < buffer.size();
  return static_cast<int>(delivered);
}
