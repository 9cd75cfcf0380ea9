// What another program wrote to a file after the run read it: a BBS or a
// verifier that takes no lock (a DOS emulator's shell appending with ">>")
// may write the old data file while the run replaces it. Appended whole
// lines are handed back to be carried over; anything else is a change the
// run cannot carry, and says so.
#include <errno.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/failure.h"
#include "files/files_internal.h"
#include "host/host.h"

namespace {

constexpr std::uint64_t kMultiplier = 0x9FB21C651E98DF25u;

std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
  hash ^= word;
  hash *= kMultiplier;
  return hash ^ (hash >> 29);
}

// The second look reads in larger blocks than the text reader: few calls.
constexpr std::size_t kLookBlockBytes = 1024 * 1024;

// A last line still being written gets this long to be finished.
constexpr int kLineWaits = 10;
constexpr int kLineWaitMilliseconds = 20;

struct Look {
  const char* change = nullptr;  // what changed beyond appended lines, or null
  Bytes appended;
};

// Reads the handle from the start, as the text reader read it before.
Look LookAt(const OpenFileEntry& entry) {
  Look look;
  struct stat info {};
  if (Host().fstat(entry.handle, &info) != 0) {
    NoteHostError(errno);
    Raise(kPathAccessError);
  }
  const std::int64_t known = entry.delivered.total;
  if (info.st_size < known) {
    look.change = "it was cut short";
    return look;
  }
  std::vector<char> block(static_cast<std::size_t>(std::min<std::int64_t>(
      std::max<std::int64_t>(info.st_size, 1), static_cast<std::int64_t>(kLookBlockBytes))));
  ReadFingerprint again;
  for (std::int64_t at = 0; at < known;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(known - at, block.size()));
    const ssize_t got = Host().pread(entry.handle, block.data(), want, static_cast<off_t>(at));
    if (got < 0) {
      NoteHostError(errno);
      Raise(TransferFailureCode(errno));
    }
    if (got == 0) {
      look.change = "it was cut short";
      return look;
    }
    FoldIntoFingerprint(again, block.data(), static_cast<std::size_t>(got));
    at += got;
  }
  if (!(again == entry.delivered)) {
    look.change = "a line that was read was changed in place";
    return look;
  }
  for (std::int64_t at = known; at < info.st_size;) {
    const ssize_t got = Host().pread(entry.handle, block.data(), block.size(), static_cast<off_t>(at));
    if (got < 0) {
      NoteHostError(errno);
      Raise(TransferFailureCode(errno));
    }
    if (got == 0) break;
    look.appended.append(block.data(), static_cast<std::size_t>(got));
    at += got;
  }
  return look;
}

bool EndsInLineEnd(const Bytes& bytes) {
  return bytes.empty() || bytes.back() == '\r' || bytes.back() == '\n';
}

}  // namespace

void FoldIntoFingerprint(ReadFingerprint& fingerprint, const char* bytes, std::size_t count) {
  fingerprint.total += static_cast<std::int64_t>(count);
  if (count > 0) fingerprint.lastByte = bytes[count - 1];
  std::size_t at = 0;
  auto foldWord = [&fingerprint](std::uint64_t word) {
    std::uint64_t& lane = fingerprint.lanes[fingerprint.words++ & 3];
    lane = Mix(lane, word);
  };
  while (fingerprint.partialBytes != 0 && at < count) {
    fingerprint.partial |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at++]))
                           << (8 * fingerprint.partialBytes);
    if (++fingerprint.partialBytes == 8) {
      foldWord(fingerprint.partial);
      fingerprint.partial = 0;
      fingerprint.partialBytes = 0;
    }
  }
  // Up to the next word of lane 0, then four words at a time.
  while ((fingerprint.words & 3) != 0 && at + 8 <= count) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    foldWord(word);
    at += 8;
  }
  std::uint64_t a = fingerprint.lanes[0], b = fingerprint.lanes[1], c = fingerprint.lanes[2], d = fingerprint.lanes[3];
  std::uint64_t blocks = 0;
  for (; at + 32 <= count; at += 32, ++blocks) {
    std::uint64_t w[4];
    std::memcpy(w, bytes + at, 32);
    a = Mix(a, w[0]);
    b = Mix(b, w[1]);
    c = Mix(c, w[2]);
    d = Mix(d, w[3]);
  }
  fingerprint.lanes[0] = a;
  fingerprint.lanes[1] = b;
  fingerprint.lanes[2] = c;
  fingerprint.lanes[3] = d;
  fingerprint.words += 4 * blocks;
  for (; at + 8 <= count; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    foldWord(word);
  }
  for (; at < count; ++at) {
    fingerprint.partial |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at]))
                           << (8 * fingerprint.partialBytes++);
  }
}

Bytes LinesAppendedSinceRead(int number, std::string_view keptIn) {
  BeginNoteOfNumber(keptIn.empty() ? FileOperation::Identity : FileOperation::LookAgain, number);
  OpenFileEntry& entry = OpenFileOrRaise(number);
  Look look = LookAt(entry);
  // An appender between its writes: its line is finished in a moment.
  for (int wait = 0; look.change == nullptr && !EndsInLineEnd(look.appended) && wait < kLineWaits; ++wait) {
    Host().sleep(kLineWaitMilliseconds);
    look = LookAt(entry);
  }
  if (look.change == nullptr && !EndsInLineEnd(look.appended)) look.change = "a line was still being written";
  // The reading ended in the middle of a line that another program was
  // appending: the copy holds its first part as a line of its own.
  const char last = entry.delivered.lastByte;
  if (look.change == nullptr && !look.appended.empty() && last != '\r' && last != '\n') {
    look.change = "a line was still being written when it was read";
  }
  if (look.change == nullptr) return look.appended;
  CurrentNote().newPath.assign(keptIn);
  NoteReason(look.change);
  Raise(kPermissionDenied);
}

Bytes TakeLinesAppendedSinceRead(int number, std::string_view keptIn) {
  Bytes appended = LinesAppendedSinceRead(number, keptIn);
  OpenFileEntry& entry = OpenFileOrRaise(number);
  FoldIntoFingerprint(entry.delivered, appended.data(), appended.size());
  return appended;
}

void AppendLinesAtTheEnd(std::string_view path, std::string_view lines) {
  const int number = FreeFileNumber();
  OpenFile(path, number, FileMode::TextAppend);
  BeginNoteOfNumber(FileOperation::Write, number);
  if (Host().appendAtEveryWrite(OpenFileOrRaise(number).handle) != 0) {
    NoteHostError(errno);
    DropOpenFile(number);
    Raise(kPathAccessError);
  }
  WriteTextLines(number, lines);
  CloseFile(number);
}
