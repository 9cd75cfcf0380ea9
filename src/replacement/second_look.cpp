// What another program wrote to a file after the run read it: a BBS or a
// verifier that takes no lock (a DOS emulator's shell appending with ">>")
// may write the old data file while the run replaces it. Appended whole
// lines are handed back to be carried over; anything else is a change the
// run cannot carry, and says so. Where the host has leases, such a program
// is kept out for the moment of the last look and of the carrying over: it
// waits in its opening of the file.
#include <cerrno>

#include <algorithm>
#include <vector>

#include "base/failure.h"
#include "files/operation_words.h"
#include "files/open_files.h"
#include "files/refusals.h"
#include "host/host.h"
#include "replacement/replacement.h"

namespace {

// The second look reads in larger blocks than the text reader: few calls.
constexpr std::size_t kLookBlockBytes = 1024 * 1024;

// A last line still being written gets this long to be finished.
constexpr int kLineWaits = 10;
constexpr int kLineWaitMilliseconds = 20;

// A program that opened a file just before the run looked at it for the
// last time closes it within moments; one that keeps it open for writing is
// not waited for longer than this, in waits that grow from 1 ms.
constexpr int kWriterWaitMilliseconds = 1000;
constexpr int kLongestWriterWait = 50;
// Programs found waiting in their opening once the lease was taken: each is
// let in and looked after again, this many times at most.
constexpr int kLateOpeners = 8;

struct Look {
  const char* change = nullptr;  // what changed beyond appended lines, or null
  Bytes appended;
};

// Reads the handle from the start, as the text reader read it before.
Look LookAt(const OpenFileEntry& entry) {
  Look look;
  FileFacts info{};
  if (Host().fstat(entry.handle, &info) != 0) Raise(kPathAccessError, HostRefused(errno));
  const std::int64_t known = entry.delivered.total;
  // Nothing was written since the file was opened, and every byte of it was
  // read: there is nothing to read again.
  if (entry.writesShowInTimes && known == entry.openedSize && info.size == entry.openedSize &&
      info.modifiedNanoseconds == entry.openedModified) {
    return look;
  }
  if (info.size < known) {
    look.change = "it was cut short";
    return look;
  }
  std::vector<char> block(static_cast<std::size_t>(std::min<std::int64_t>(
      std::max<std::int64_t>(info.size, 1), static_cast<std::int64_t>(kLookBlockBytes))));
  ReadFingerprint again;
  for (std::int64_t at = 0; at < known;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(known - at, block.size()));
    const std::int64_t got = Host().pread(entry.handle, block.data(), want, static_cast<std::int64_t>(at));
    if (got < 0) RaiseTransferFailure(errno);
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
  for (std::int64_t at = known; at < info.size;) {
    const std::int64_t got = Host().pread(entry.handle, block.data(), block.size(), static_cast<std::int64_t>(at));
    if (got < 0) RaiseTransferFailure(errno);
    if (got == 0) break;
    look.appended.append(block.data(), static_cast<std::size_t>(got));
    at += got;
  }
  return look;
}

bool EndsInLineEnd(const Bytes& bytes) {
  return bytes.empty() || bytes.back() == '\r' || bytes.back() == '\n';
}

// A read lease on the handle, taken once no other program has the file open
// for writing: false when the host gives none, or the wait used up budget.
bool LeaseOnceWritersLeft(int handle, int& budget) {
  for (int wait = 1;; wait = std::min(2 * wait, kLongestWriterWait)) {
    if (Host().setLease(handle, kLeaseRead) == 0) return true;
    if (errno != EAGAIN || budget <= 0) return false;
    const int now = std::min(wait, budget);
    Host().sleep(now);
    budget -= now;
  }
}

}  // namespace

namespace {

Bytes AppendedSinceRead(OpenFileEntry& entry) {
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
  Raise(kConflictOrProtected, Because(look.change));
}

}  // namespace

Bytes LinesAppendedSinceRead(int number, std::string_view keptIn) {
  auto describe = [&](Failure& failure) {
    DescribeFailureOn(failure, keptIn.empty() ? kLookWords : kLookAgainWords, number);
    if (!keptIn.empty() && failure.context.newName.dosPath.empty()) failure.context.newName = PlaceOfFile(keptIn);
  };
  return DescribingFailures(describe, [&] { return AppendedSinceRead(OpenFileOrRaise(number)); });
}

Bytes TakeLinesAppendedSinceRead(int number, std::string_view keptIn) {
  Bytes appended = LinesAppendedSinceRead(number, keptIn);
  OpenFileEntry& entry = OpenFileOrRaise(number);
  FoldIntoFingerprint(entry.delivered, appended.data(), appended.size());
  return appended;
}

Bytes LinesAppendedOnceWritersLeft(int number, std::string_view keptIn) {
  const int handle = DuringOperationOn(kLookAgainWords, number, [&] { return OpenFileOrRaise(number).handle; });
  int budget = kWriterWaitMilliseconds;
  bool held = LeaseOnceWritersLeft(handle, budget);
  Bytes appended;
  try {
    appended = TakeLinesAppendedSinceRead(number, keptIn);
    // A program that found the file before the lease was taken may be
    // waiting in its opening: it is let in to write, and looked after.
    for (int late = 0; held && late < kLateOpeners && Host().getLease(handle) != kLeaseRead; ++late) {
      Host().setLease(handle, kLeaseNone);
      held = LeaseOnceWritersLeft(handle, budget);
      appended += TakeLinesAppendedSinceRead(number, keptIn);
    }
  } catch (const Failure&) {
    if (held) Host().setLease(handle, kLeaseNone);
    throw;
  }
  if (held) Host().setLease(handle, kLeaseNone);
  return appended;
}

bool HoldOthersOpenings(int number) {
  const OpenFileEntry* entry = FindOpenFile(number);
  return entry != nullptr && Host().setLease(entry->handle, kLeaseWrite) == 0;
}

void LetOthersOpen(int number) {
  if (const OpenFileEntry* entry = FindOpenFile(number)) Host().setLease(entry->handle, kLeaseNone);
}
