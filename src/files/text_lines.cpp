// Text lines: read ahead and written in 64 KiB blocks, with the line rules
// of the system's text files (CR, CR LF, LF and LF CR end a line, NUL
// dropped, 0x1A ends the data).
#include <errno.h>

#include <algorithm>
#include <cstring>

#include "base/failure.h"
#include "files/files_internal.h"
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
  const ssize_t n = Host().read(entry.handle, entry.buffer.data(), entry.buffer.size());
  if (n < 0) Raise(TransferFailureCode(errno));
  entry.index = 0;
  entry.fill = static_cast<std::size_t>(n);
  FoldIntoFingerprint(entry.delivered, entry.buffer.data(), entry.fill);
  if (n == 0) entry.dataEnded = true;
  return n > 0;
}

// The next byte without consuming it; kNoByte at the end of the data, which
// a 0x1A byte marks as well (it and what follows are never read).
int PeekByte(OpenFileEntry& entry) {
  if (!HaveByte(entry)) return kNoByte;
  const char c = entry.buffer[entry.index];
  if (c == kEndOfData) {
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

}  // namespace

void WriteBlock(OpenFileEntry& entry, const char* bytes, std::size_t count) {
  const int number = entry.number;
  const ssize_t written = Host().write(entry.handle, bytes, count);
  if (written >= 0 && static_cast<std::size_t>(written) == count) return;
  const int code = written >= 0 ? kDiskFull : TransferFailureCode(errno);
  if (written >= 0) NoteReason("the disk is full");
  // A file the disk could not take is closed at once; its entry goes.
  if (code == kDiskFull) DropOpenFile(number);
  Raise(code);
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

void ReadTextLine(int number, Bytes& line) {
  BeginNoteOfNumber(FileOperation::Read, number);
  OpenFileEntry& entry = OpenFileOrRaise(number);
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

void SkipByteOrderMark(int number) {
  OpenFileEntry& entry = OpenFileOrRaise(number);
  if (entry.mode != FileMode::TextRead || entry.atEnd || entry.index != 0) return;
  static constexpr char kMark[] = {'\xEF', '\xBB', '\xBF'};
  // The read-ahead may deliver fewer than three bytes at a time.
  while (entry.fill < sizeof kMark && !entry.dataEnded) {
    if (entry.buffer.size() < kReadAheadBytes) entry.buffer.resize(kReadAheadBytes);
    const ssize_t n = Host().read(entry.handle, entry.buffer.data() + entry.fill, entry.buffer.size() - entry.fill);
    if (n < 0) Raise(TransferFailureCode(errno));
    if (n == 0) entry.dataEnded = true;
    entry.fill += static_cast<std::size_t>(n);
  }
  if (entry.fill >= sizeof kMark && std::memcmp(entry.buffer.data(), kMark, sizeof kMark) == 0) {
    entry.index = sizeof kMark;
  }
}

bool AtFileEnd(int number) {
  BeginNoteOfNumber(FileOperation::Read, number);
  OpenFileEntry& entry = OpenFileOrRaise(number);
  if (IsWriting(entry)) Raise(kBadFileMode);
  if (entry.mode == FileMode::Record || entry.atEnd) return entry.atEnd;
  if (PeekByte(entry) == kNoByte) entry.atEnd = true;
  return entry.atEnd;
}

void WriteTextLine(int number, std::string_view text) {
  BeginNoteOfNumber(FileOperation::Write, number);
  OpenFileEntry& entry = OpenFileOrRaise(number);
  if (!IsWriting(entry)) Raise(kBadFileMode);
  AppendOutput(entry, text.data(), text.size());
  static constexpr char kLineEnd[] = {kCr, kLf};
  AppendOutput(entry, kLineEnd, sizeof kLineEnd);
}

void WriteTextLines(int number, std::string_view lines) {
  BeginNoteOfNumber(FileOperation::Write, number);
  OpenFileEntry& entry = OpenFileOrRaise(number);
  if (!IsWriting(entry)) Raise(kBadFileMode);
  AppendOutput(entry, lines.data(), lines.size());
}
