// Text lines: read ahead and written in 64 KiB blocks, with the line rules
// of the system's text files (CR, CR LF, LF and LF CR end a line, NUL
// dropped, a run of 0x1A that ends the file ends the data; any other 0x1A is
// a byte of its line).
#include <cerrno>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/failure.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "files/refusals.h"
#include "host/host.h"

namespace {

constexpr char kCr = 0x0D, kLf = 0x0A, kEndOfData = 0x1A;
constexpr int kNoByte = -1;

bool IsWriting(const OpenFileEntry& entry) { return IsWritingMode(entry.mode); }

// Makes a byte available at entry.index; false at the end of the data.
bool HaveByte(OpenFileEntry& entry) {
  if (entry.index < entry.fill) return true;
  if (entry.dataEnded) return false;
  if (entry.buffer.size() < kReadAheadBytes) entry.buffer.resize(kReadAheadBytes);
  const std::int64_t n = Host().read(entry.handle, entry.buffer.data(), entry.buffer.size());
  if (n < 0) RaiseTransferFailure(errno);
  entry.index = 0;
  entry.fill = static_cast<std::size_t>(n);
  FoldIntoFingerprint(entry.delivered, entry.buffer.data(), entry.fill);
  entry.consumed += n;
  if (n == 0) entry.dataEnded = true;
  return n > 0;
}

// Whether the 0x1A at entry.index is the end-of-file mark: only 0x1A bytes
// follow it up to the end of the file (DOS's one mark, or an old editor's
// padding). A caller's name may hold one; that one is a byte of its line, or
// the rest of the data file would be lost at the next purge. What lies
// beyond the read-ahead is looked at without moving the file's offset.
bool IsEndMark(OpenFileEntry& entry) {
  const std::int64_t bufferStart = entry.consumed - static_cast<std::int64_t>(entry.fill);
  if (bufferStart + static_cast<std::int64_t>(entry.index) < entry.ordinaryBefore) return false;
  for (std::size_t i = entry.index + 1; i < entry.fill; ++i) {
    if (entry.buffer[i] != kEndOfData) {
      entry.ordinaryBefore = bufferStart + static_cast<std::int64_t>(i);
      return false;
    }
  }
  if (entry.dataEnded) return true;
  char ahead[4096];
  for (std::int64_t offset = entry.consumed;;) {
    const std::int64_t n = Host().pread(entry.handle, ahead, sizeof ahead, static_cast<std::int64_t>(offset));
    if (n < 0) RaiseTransferFailure(errno);
    if (n == 0) return true;
    for (std::int64_t i = 0; i < n; ++i) {
      if (ahead[i] != kEndOfData) {
        entry.ordinaryBefore = offset + i;
        return false;
      }
    }
    offset += n;
  }
}

// The next byte without consuming it; kNoByte at the end of the data, which
// the end-of-file mark ends as well (it and the rest are never read).
int PeekByte(OpenFileEntry& entry) {
  if (!HaveByte(entry)) return kNoByte;
  const char c = entry.buffer[entry.index];
  if (c == kEndOfData && IsEndMark(entry)) {
    entry.dataEnded = true;
    entry.fill = entry.index;
    return kNoByte;
  }
  return static_cast<unsigned char>(c);
}

bool EndsOrdinaryRun(char c) { return c == kCr || c == kLf || c == 0 || c == kEndOfData; }

// Appends the run of ordinary bytes that starts at entry.index.
void TakeOrdinaryRun(OpenFileEntry& entry, Bytes& line) {
  const char* start = entry.buffer.data() + entry.index;
  const char* end = entry.buffer.data() + entry.fill;
  const std::string_view data(start, static_cast<std::size_t>(end - start));
  // Every byte that ends an ordinary run is below 0x1B.
  std::size_t at = FirstByteBelow(data, 0, kEndOfData + 1);
  while (at < data.size() && !EndsOrdinaryRun(data[at])) at = FirstByteBelow(data, at + 1, kEndOfData + 1);
  const char* stop = start + at;
  AppendBytes(line, std::string_view(start, static_cast<std::size_t>(stop - start)));
  entry.index += static_cast<std::size_t>(stop - start);
}

// The common case at once: the line and the byte after its end are in the
// buffer, and neither holds a NUL or 0x1A. Takes the line and its end (CR LF,
// LF CR or one of them alone) and gives true; false leaves everything for
// the byte-by-byte rules.
bool TakeWholeLine(OpenFileEntry& entry, Bytes& line) {
  const std::string_view data(entry.buffer.data() + entry.index, entry.fill - entry.index);
  const std::size_t at = FirstByteBelow(data, 0, kEndOfData + 1);
  if (at + 1 >= data.size()) return false;
  const char c = data[at], next = data[at + 1];
  if ((c != kCr && c != kLf) || next == kEndOfData) return false;
  AppendBytes(line, data.substr(0, at));
  const char partner = c == kCr ? kLf : kCr;
  entry.index += at + (next == partner ? 2 : 1);
  return true;
}

// The first byte below 0x1B in data (every byte that ends an ordinary run
// is one), or data.size(). Elsewhere sixteen bytes a step in the compiler's
// vector lanes, which every target has: a record line of eighty-odd bytes takes a
// handful of steps, and a line has no such byte but its end. Inline where
// the usual line is taken: as a call it made that path save its registers.
[[gnu::always_inline]] inline std::size_t FirstRareByte(std::string_view data) {
#if defined(__SSE2__)
  // With SSE2 (every x86-64): thirty-two bytes a step, the lanes at or
  // below 0x1A found by their minimum with it and read as one mask.
  const __m128i limit = _mm_set1_epi8(kEndOfData);
  std::size_t at = 0;
  for (; at + 32 <= data.size(); at += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + at));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + at + 16));
    const __m128i lowRare = _mm_cmpeq_epi8(_mm_min_epu8(low, limit), low);
    const __m128i highRare = _mm_cmpeq_epi8(_mm_min_epu8(high, limit), high);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(lowRare)) |
                          static_cast<unsigned>(_mm_movemask_epi8(highRare)) << 16;
    if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
  }
  for (; at + 16 <= data.size(); at += 16) {
    const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + at));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(lanes, limit), lanes)));
    if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
  }
  return FirstByteBelow(data, at, kEndOfData + 1);
#else
  using Lanes = unsigned char __attribute__((vector_size(16)));
  constexpr unsigned char kLimit = kEndOfData + 1;
  constexpr Lanes kLimits = {kLimit, kLimit, kLimit, kLimit, kLimit, kLimit, kLimit, kLimit,
                             kLimit, kLimit, kLimit, kLimit, kLimit, kLimit, kLimit, kLimit};
  std::size_t at = 0;
  for (; at + 16 <= data.size(); at += 16) {
    Lanes lanes;
    std::memcpy(&lanes, data.data() + at, sizeof lanes);
    const auto below = lanes < kLimits;  // every lane all ones or zero
    std::uint64_t halves[2];
    std::memcpy(halves, &below, sizeof halves);
    if ((halves[0] | halves[1]) == 0) continue;
    // The first such byte in memory order: the lowest byte of a half read
    // as little-endian.
    const bool first = halves[0] != 0;
    std::uint64_t half = first ? halves[0] : halves[1];
    if constexpr (std::endian::native == std::endian::big) half = ByteSwapped(half);
    return at + (first ? 0 : 8) + static_cast<std::size_t>(std::countr_zero(half) / 8);
  }
  return FirstByteBelow(data, at, kLimit);
#endif
}

// The usual line of a text being read, taken at once with nothing that can
// fail: the line, its end and the byte after the end are in the read-ahead,
// none of them a NUL or 0x1A, and the line fits the storage it goes into.
// False leaves everything as it was, for ReadLineOfEntry.
// The usual line as a view of the read-ahead (see TakeUsualLine), the entry
// past its end; false leaves everything as it was. `room` is the most the
// line may hold.
inline __attribute__((always_inline)) bool TakeUsualLineView(OpenFileEntry& entry, std::size_t room,
                                                              std::string_view& line) {
  if (entry.mode != FileMode::TextRead || entry.atEnd || entry.index >= entry.fill) return false;
  const char* start = entry.buffer.data() + entry.index;
  const std::string_view data(start, entry.fill - entry.index);
  if (data.front() == kEndOfData) return false;
  const std::size_t at = FirstRareByte(data);
  if (at + 1 >= data.size() || at > kLongestText || at > room) return false;
  const char c = data[at], next = data[at + 1];
  if ((c != kCr && c != kLf) || next == kEndOfData) return false;
  line = std::string_view(start, at);
  const char partner = c == kCr ? kLf : kCr;
  entry.index += at + (next == partner ? 2 : 1);
  return true;
}

bool TakeUsualLine(OpenFileEntry& entry, Bytes& line) {
  std::string_view view;
  if (!TakeUsualLineView(entry, line.capacity(), view)) return false;
  line.assign(view);
  return true;
}

// Whether the next byte of a text being read is known to be there without
// reading or looking further: read ahead, and no 0x1A (which may be the mark).
bool NextByteIsThere(const OpenFileEntry& entry) {
  return entry.mode == FileMode::TextRead && !entry.atEnd && entry.index < entry.fill &&
         entry.buffer[entry.index] != kEndOfData;
}

void AppendOutput(OpenFileEntry& entry, const char* bytes, std::size_t count) {
  if (entry.buffer.size() < kWriteBlockBytes) entry.buffer.resize(kWriteBlockBytes);
  while (count > 0) {
    const std::size_t take = std::min(count, kWriteBlockBytes - entry.fill);
    std::memcpy(entry.buffer.data() + entry.fill, bytes, take);
    entry.fill += take;
    bytes += take;
    count -= take;
    if (entry.fill < kWriteBlockBytes) continue;
    entry.fill = 0;
    WriteBlock(entry, entry.buffer.data(), kWriteBlockBytes);
    if (count >= kWriteBlockBytes) {
      WriteBlock(entry, bytes, count);
      return;
    }
  }
}

// A write to a log that the disk took only in part: the file is cut back to
// its length before the write and the end-of-file mark the write began on
// is put back, so that the log never ends in a piece of a line that the
// BBS's next line would be glued to. False when that failed too.
bool TakeBackPartialWrite(OpenFileEntry& entry, std::size_t written) {
  const std::int64_t end = entry.appendAt + static_cast<std::int64_t>(written);
  const bool takenBack =
      end <= entry.lengthBefore || Host().ftruncate(entry.handle, static_cast<std::int64_t>(entry.lengthBefore)) == 0;
  std::int64_t overwritten = std::min(end, entry.lengthBefore) - entry.appendAt;
  if (overwritten <= 0) return takenBack;
  if (Host().lseek(entry.handle, static_cast<std::int64_t>(entry.appendAt), SEEK_SET) < 0) return false;
  char marks[128];
  std::memset(marks, kEndOfData, sizeof marks);
  while (overwritten > 0) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::int64_t>(overwritten, sizeof marks));
    if (Host().write(entry.handle, marks, take) != static_cast<std::int64_t>(take)) return false;
    overwritten -= static_cast<std::int64_t>(take);
  }
  return takenBack;
}

// Why a write that did not take every byte failed: a short write is a full
// disk.
FailureContext ShortWriteContext(std::int64_t written, int error) {
  return written >= 0 ? Because("the disk is full") : HostRefused(error);
}

}  // namespace

void WriteBlock(OpenFileEntry& entry, const char* bytes, std::size_t count) {
  const int number = entry.number;
  std::int64_t written = Host().write(entry.handle, bytes, count);
  if (written >= 0 && static_cast<std::size_t>(written) == count) return;
  // A part taken: the rest once more, so that the host says why it takes
  // no more (a full disk, the file-size limit).
  if (written > 0) {
    const std::size_t done = static_cast<std::size_t>(written);
    written = Host().write(entry.handle, bytes + done, count - done);
    if (written >= 0 && static_cast<std::size_t>(written) == count - done) return;
  }
  const int error = errno;
  const int code = written >= 0 ? kDiskFull : TransferFailureCode(error);
  FailureContext context = ShortWriteContext(written, error);
  context.file.dosPath = entry.path;
  // A file the disk could not take is closed at once; its entry goes.
  if (code == kDiskFull) DropOpenFile(number);
  Raise(code, std::move(context));
}

void FlushPendingOutput(OpenFileEntry& entry) {
  if (!IsWriting(entry) || entry.fill == 0) return;
  const std::size_t count = entry.fill;
  entry.fill = 0;
  WriteBlock(entry, entry.buffer.data(), count);
}

Bytes ReadTextLine(int number) {
  Bytes line;
  ReadTextLine(number, line);
  return line;
}

namespace {

void ReadLineOfEntry(OpenFileEntry& entry, Bytes& line) {
  if (IsWriting(entry)) Raise(kInputPastEnd);
  if (entry.mode == FileMode::Record) Raise(kBadFileMode);
  if (entry.atEnd || PeekByte(entry) == kNoByte) {
    entry.atEnd = true;
    Raise(kInputPastEnd);
  }
  line.clear();
  if (TakeWholeLine(entry, line)) return;
  for (;;) {
    const int c = PeekByte(entry);
    if (c == kNoByte) {
      entry.atEnd = true;
      return;
    }
    if (c == kEndOfData) {
      // Not the mark: a byte of the line like any other.
      AppendBytes(line, std::string_view(entry.buffer.data() + entry.index, 1));
      ++entry.index;
      continue;
    }
    if (c != kCr && c != kLf && c != 0) {
      TakeOrdinaryRun(entry, line);
      continue;
    }
    ++entry.index;
    if (c == 0) continue;
    // Either byte ends the line and takes the other one along when it comes
    // right after it: CR LF from DOS, LF alone from Linux tools, LF CR.
    const char partner = c == kCr ? kLf : kCr;
    const int next = PeekByte(entry);
    if (next == static_cast<unsigned char>(partner)) ++entry.index;
    if (next == kNoByte) entry.atEnd = true;
    return;
  }
}

}  // namespace

void ReadTextLine(int number, Bytes& line) {
  OpenFileEntry* found = FindOpenFile(number);
  if (found != nullptr && TakeUsualLine(*found, line)) return;
  DuringOperationOn(kReadWords, number, [&] { ReadLineOfEntry(OpenFileOrRaise(number), line); });
}

namespace {
// Every line but the usual one, into the storage. Apart, so that the usual
// line costs no more than finding its end.
[[gnu::noinline]] std::string_view ReadTextLineIntoStorage(int number, Bytes& storage) {
  DuringOperationOn(kReadWords, number, [&] { ReadLineOfEntry(OpenFileOrRaise(number), storage); });
  return storage;
}
}  // namespace

std::string_view ReadTextLineView(int number, Bytes& storage, bool& moreFollows) {
  OpenFileEntry* found = FindOpenFile(number);
  // Nothing is copied, so the storage's size plays no part.
  std::string_view line;
  if (found != nullptr && TakeUsualLineView(*found, kLongestText, line)) {
    moreFollows = NextByteIsThere(*found);
    return line;
  }
  moreFollows = false;
  return ReadTextLineIntoStorage(number, storage);
}

namespace {
void SkipMarkOfEntry(OpenFileEntry& entry) {
  if (entry.mode != FileMode::TextRead || entry.atEnd || entry.index != 0) return;
  static constexpr char kMark[] = {'\xEF', '\xBB', '\xBF'};
  // The read-ahead may deliver fewer than three bytes at a time.
  while (entry.fill < sizeof kMark && !entry.dataEnded) {
    if (entry.buffer.size() < kReadAheadBytes) entry.buffer.resize(kReadAheadBytes);
    const std::int64_t n = Host().read(entry.handle, entry.buffer.data() + entry.fill, entry.buffer.size() - entry.fill);
    if (n < 0) RaiseTransferFailure(errno);
    if (n == 0) entry.dataEnded = true;
    entry.fill += static_cast<std::size_t>(n);
    entry.consumed += n;
  }
  if (entry.fill >= sizeof kMark && std::memcmp(entry.buffer.data(), kMark, sizeof kMark) == 0) {
    entry.index = sizeof kMark;
  }
}
}  // namespace

void SkipByteOrderMark(int number) {
  DuringOperationOn(kReadWords, number, [&] { SkipMarkOfEntry(OpenFileOrRaise(number)); });
}

namespace {
// AtFileEnd when the next byte is not in the block already read.
[[gnu::noinline]] bool AtFileEndBeyondBlock(int number) {
  return DuringOperationOn(kReadWords, number, [&] {
    OpenFileEntry& entry = OpenFileOrRaise(number);
    if (IsWriting(entry)) Raise(kBadFileMode);
    if (entry.mode == FileMode::Record || entry.atEnd) return entry.atEnd;
    if (PeekByte(entry) == kNoByte) entry.atEnd = true;
    return entry.atEnd;
  });
}
}  // namespace

bool AtFileEnd(int number) {
  const OpenFileEntry* found = FindOpenFile(number);
  if (found != nullptr && NextByteIsThere(*found)) return false;
  return AtFileEndBeyondBlock(number);
}

namespace {
constexpr char kLineEnd[] = {kCr, kLf};

// WriteTextLine of a line that does not fit into the block being collected
// (or to a file that takes no text): the line and its end one after the
// other, so that a full disk fails where it always did.
[[gnu::noinline]] void WriteTextLineBeyondBlock(int number, std::string_view text) {
  DuringOperationOn(kWriteWords, number, [&] {
    OpenFileEntry& entry = OpenFileOrRaise(number);
    if (!IsWriting(entry)) Raise(kBadFileMode);
    AppendOutput(entry, text.data(), text.size());
    AppendOutput(entry, kLineEnd, sizeof kLineEnd);
  });
}
}  // namespace

bool WriteTextLine(int number, std::string_view text) {
  // The usual line fits into the block being collected: no write, nothing
  // that can fail.
  OpenFileEntry* found = FindOpenFile(number);
  if (found != nullptr && IsWriting(*found) && found->buffer.size() >= kWriteBlockBytes &&
      text.size() + sizeof kLineEnd < kWriteBlockBytes - found->fill) {
    std::memcpy(found->buffer.data() + found->fill, text.data(), text.size());
    std::memcpy(found->buffer.data() + found->fill + text.size(), kLineEnd, sizeof kLineEnd);
    found->fill += text.size() + sizeof kLineEnd;
    return true;
  }
  WriteTextLineBeyondBlock(number, text);
  return false;
}

void WriteTextLines(int number, std::string_view lines) {
  DuringOperationOn(kWriteWords, number, [&] {
    OpenFileEntry& entry = OpenFileOrRaise(number);
    if (!IsWriting(entry)) Raise(kBadFileMode);
    AppendOutput(entry, lines.data(), lines.size());
  });
}

namespace {

void AppendBatchToEntry(OpenFileEntry& entry, std::string_view lines, std::size_t* kept) {
  if (entry.mode != FileMode::TextAppend) Raise(kBadFileMode);
  FlushPendingOutput(entry);
  if (lines.empty()) return;
  const std::int64_t written = Host().write(entry.handle, lines.data(), lines.size());
  if (written >= 0 && static_cast<std::size_t>(written) == lines.size()) {
    *kept = lines.size();
    entry.appendAt += written;
    entry.lengthBefore = std::max(entry.lengthBefore, entry.appendAt);
    return;
  }
  const int error = errno;
  const int code = written >= 0 ? kDiskFull : TransferFailureCode(error);
  FailureContext context = ShortWriteContext(written, error);
  context.file.dosPath = entry.path;
  if (written > 0 && !TakeBackPartialWrite(entry, static_cast<std::size_t>(written))) {
    *kept = static_cast<std::size_t>(written);
  }
  // As after any short write, the file is closed at once.
  if (code == kDiskFull) DropOpenFile(entry.number);
  Raise(code, std::move(context));
}

}  // namespace

void AppendTextBatch(int number, std::string_view lines, std::size_t* kept) {
  *kept = 0;
  DuringOperationOn(kWriteWords, number, [&] { AppendBatchToEntry(OpenFileOrRaise(number), lines, kept); });
}
