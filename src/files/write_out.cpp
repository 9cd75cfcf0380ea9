// Writing out what an open file still buffers, and flushing it to the disk.
#include <cerrno>

#include "base/failure.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "files/refusals.h"
#include "host/host.h"

void FlushOpenFile(int number) {
  DuringOperationOn(kFlushWords, number, [&] {
    OpenFileEntry& entry = OpenFileOrRaise(number);
    if (IsWritingMode(entry.mode)) FlushPendingOutput(entry);
    if (Host().fsync(entry.handle) == 0) return;
    const int error = errno;
    Raise(FlushFailureCode(error), HostRefused(error));
  });
}

void WriteOutOpenFile(int number) {
  DuringOperationOn(kWriteWords, number, [&] {
    OpenFileEntry& entry = OpenFileOrRaise(number);
    if (IsWritingMode(entry.mode)) FlushPendingOutput(entry);
  });
}
