// The file services under faults of the host: a disk that fills, reads
// and closes that fail. What survives each one is fixed: a short write or a
// failed close removes the entry before its code travels.
#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "dosnames/dosnames.h"
#include "files/files.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"
#include "support/open_file_probe.h"
#include "support/run_state.h"

namespace {

using FaultsTest = FileServicesTest;

TEST_F(FaultsTest, FullDiskDuringWriteTextLine) {
  struct Case {
    int error;
    std::size_t shortBy;
  };
  for (const Case& c : {Case{ENOSPC, 0}, Case{EDQUOT, 0}, Case{0, 100}}) {
    SCOPED_TRACE(c.error);
    const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
    FailWritesAfter(1, c.error, c.shortBy);
    int failedAt = -1, code = 0;
    for (int line = 0; line < 20000 && failedAt < 0; ++line) {
      code = CodeOf([&] { WriteTextLine(number, "0123456789"); });
      if (code != 0) failedAt = line;
    }
    EXPECT_EQ(code, kDiskFull);
    // The second block of 64 KiB fills on line 10,923: 12 bytes a line.
    EXPECT_EQ(failedAt, 2 * 65536 / 12);
    EXPECT_FALSE(IsFileOpen(number));
    EXPECT_EQ(FreeFileNumber(), 1);
    ResetHost();
    EXPECT_EQ(ReadHostFile(tree.Path("QUINDARA.TMP")).size(), 65536u + (c.shortBy ? 65436u : 0u));
  }
}

TEST_F(FaultsTest, ARealDiskThatFills) {
  SmallDisk disk(64);
  if (!disk.mounted) GTEST_SKIP() << "mounting a small tmpfs needs root";
  std::string message;
  ASSERT_TRUE(LoadDriveMap("C=" + disk.directory.root, &message)) << message;
  const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  const std::string line(98, 'r');
  int code = 0, lines = 0;
  while (code == 0 && lines < 10000) {
    code = CodeOf([&] { WriteTextLine(number, line); });
    ++lines;
  }
  EXPECT_EQ(code, kDiskFull);
  EXPECT_FALSE(IsFileOpen(number));
  // Whole blocks reached the disk, up to what it holds.
  const std::size_t size = ReadHostFile(disk.directory.Path("QUINDARA.TMP")).size();
  EXPECT_EQ(size, 64u * 1024u);
  EXPECT_EQ(static_cast<std::size_t>(lines) * 100 / 65536, size / 65536 + 1);
}

TEST_F(FaultsTest, FullDiskDuringCloseFile) {
  const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  const int other = Open("C:\\OTHER.TMP", FileMode::TextCreate);
  WriteTextLine(number, "waiting in the buffer");
  FailWritesAfter(0, ENOSPC);
  EXPECT_EQ(CodeOf([&] { CloseFile(number); }), kDiskFull);
  EXPECT_FALSE(IsFileOpen(number));
  EXPECT_TRUE(IsFileOpen(other));
  // Nothing left to write: closing the other needs no write.
  CloseFile(other);
}

TEST_F(FaultsTest, CloseAllFilesClosesEveryFileAndReportsTheFirstFailure) {
  const int first = Open("C:\\A.TMP", FileMode::TextCreate);
  const int second = Open("C:\\B.TMP", FileMode::TextCreate);
  WriteTextLine(first, "a");
  WriteTextLine(second, "b");
  FailWritesAfter(0, EIO);
  EXPECT_EQ(CodeOf([] { CloseAllFiles(); }), kPathAccessError);
  EXPECT_FALSE(IsFileOpen(first));
  EXPECT_FALSE(IsFileOpen(second));
}

TEST_F(FaultsTest, RefusedWritesAndCloses) {
  struct Case {
    int error, code;
  };
  for (const Case& c : {Case{EIO, 75}, Case{EAGAIN, 70}, Case{EROFS, 75}, Case{EBADF, 75}}) {
    SCOPED_TRACE(c.error);
    const int number = Open("C:\\OUT.TXT", FileMode::TextCreate);
    FailWritesAfter(0, c.error);
    // A refused write that is not a full disk leaves the entry. The second
    // longest line fills the first block.
    const std::string longest(32767, 'x');
    EXPECT_EQ(CodeOf([&] { WriteTextLine(number, longest); }), 0);
    EXPECT_EQ(CodeOf([&] { WriteTextLine(number, longest); }), c.code);
    EXPECT_TRUE(IsFileOpen(number));
    ResetHost();
    FailCloses(c.error);
    EXPECT_EQ(CodeOf([&] { CloseFile(number); }), c.code);
    EXPECT_FALSE(IsFileOpen(number));
    ResetHost();
  }
}

TEST_F(FaultsTest, FailedReads) {
  tree.Write("DATA.TXT", "line\r\n");
  tree.Write("USER.BBS", std::string(480, 'u'));
  struct Case {
    int error, code;
  };
  for (const Case& c : {Case{EIO, 75}, Case{EAGAIN, 70}, Case{EISDIR, 75}}) {
    SCOPED_TRACE(c.error);
    const int text = Open("C:\\DATA.TXT", FileMode::TextRead);
    const int record = Open("C:\\USER.BBS", FileMode::Record);
    FailReads(c.error);
    Bytes buffer;
    EXPECT_EQ(CodeOf([&] { ReadTextLine(text); }), c.code);
    EXPECT_EQ(CodeOf([&] { AtFileEnd(text); }), c.code);
    EXPECT_EQ(CodeOf([&] { ReadBytesAt(record, 0, buffer, 240); }), c.code);
    // The entries stay: the end of the run closes them.
    EXPECT_TRUE(IsFileOpen(text));
    EXPECT_TRUE(IsFileOpen(record));
    ResetHost();
    // Once the host answers again the reads go on where they were.
    EXPECT_EQ(ReadTextLine(text), "line");
    EXPECT_EQ(ReadBytesAt(record, 240, buffer, 240), 240);
    CloseAllFiles();
  }
}

TEST_F(FaultsTest, AppendPositionThatCannotBeSet) {
  tree.Write("BBS.LOG", "old\r\n");
  Host().lseek = [](int, off_t, int) -> off_t {
    errno = EINVAL;
    return -1;
  };
  EXPECT_EQ(CodeOf([&] { Open("C:\\BBS.LOG", FileMode::TextAppend); }), kBadRecordNumber);
  EXPECT_EQ(FreeFileNumber(), 1);
}

}  // namespace
