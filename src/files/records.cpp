// Positioned reads of record files. The file is read ahead in blocks of
// 64 KiB at the offset asked for, so that a loop over fixed-length records
// costs one call for many records; a read that lies in the block read last
// costs none.
#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/failure.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "files/refusals.h"
#include "host/host.h"

namespace {

constexpr std::int64_t kLargestOffset = INT32_MAX;

// Whether the block read last holds every byte from offset on that a read of
// count bytes can deliver.
bool WindowCovers(const OpenFileEntry& entry, std::int64_t offset, std::size_t count) {
  const std::int64_t end = entry.windowStart + static_cast<std::int64_t>(entry.fill);
  if (offset < entry.windowStart) return false;
  if (offset + static_cast<std::int64_t>(count) <= end) return true;
  return entry.dataEnded && offset <= end;
}

// Reads the block at offset: at least count bytes, or up to the end.
void ReadWindow(OpenFileEntry& entry, std::int64_t offset, std::size_t count) {
  const std::size_t size = std::max(kReadAheadBytes, count);
  if (entry.buffer.size() < size) entry.buffer.resize(size);
  entry.windowStart = offset;
  entry.fill = 0;
  entry.dataEnded = false;
  while (entry.fill < count) {
    const std::int64_t n = Host().pread(entry.handle, entry.buffer.data() + entry.fill, entry.buffer.size() - entry.fill,
                                   static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(entry.fill));
    if (n < 0) {
      // Nothing of a failed block is taken for the file's bytes.
      entry.fill = 0;
      RaiseTransferFailure(errno);
    }
    if (n == 0) {
      entry.dataEnded = true;
      break;
    }
    entry.fill += static_cast<std::size_t>(n);
  }
}

}  // namespace

namespace {

int ReadBytesOfEntry(OpenFileEntry& entry, std::int64_t offset, Bytes& buffer, int count) {
  if (entry.mode != FileMode::Record) Raise(kBadFileMode);
  if (count <= 0) return 0;
  CheckTextLength(static_cast<std::size_t>(count));
  const std::size_t wanted = static_cast<std::size_t>(count);
  if (!WindowCovers(entry, offset, wanted)) ReadWindow(entry, offset, wanted);
  const std::int64_t from = offset - entry.windowStart;
  const std::size_t available =
      from < static_cast<std::int64_t>(entry.fill) ? entry.fill - static_cast<std::size_t>(from) : 0;
  const std::size_t delivered = std::min(wanted, available);
  buffer.assign(wanted, '\0');
  if (delivered > 0) std::memcpy(buffer.data(), entry.buffer.data() + from, delivered);
  entry.atEnd = delivered < wanted;
  return static_cast<int>(delivered);
}

}  // namespace

int ReadBytesAt(int number, std::int64_t offset, Bytes& buffer, int count) {
  return DuringOperationOn(kReadWords, number, [&] {
    if (offset < 0 || offset > kLargestOffset) Raise(kBadRecordNumber);
    return ReadBytesOfEntry(OpenFileOrRaise(number), offset, buffer, count);
  });
}

std::int64_t RecordFileLength(int number) {
  return DuringOperationOn(kReadWords, number, [&] {
    OpenFileEntry& entry = OpenFileOrRaise(number);
    if (entry.mode != FileMode::Record) Raise(kBadFileMode);
    FileFacts info{};
    if (Host().fstat(entry.handle, &info) != 0) RaiseTransferFailure(errno);
    return static_cast<std::int64_t>(info.size);
  });
}
