// The log writer: the layouts of its lines, the batches it gathers them in,
// the moments a batch must go out, and its quiet losses.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "log/log.h"
#include "files/files.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/open_file_probe.h"
#include "support/phase_tree.h"

namespace {

using namespace std::string_literals;

struct WriteLogTest : ::testing::Test {
  PhaseTree t;
  RunLog log;
  std::uint64_t steady = 5000000000u;  // the steady clock, moved by the tests
  WriteLogTest() {
    log.logFile = "C:\\BBS.LOG";
    Host().monotonicNanoseconds = [this] { return steady; };
  }
};

TEST_F(WriteLogTest, HeldLinesGoOutTogetherEachWithItsOwnStamp) {
  auto counts = CountTransfers();
  WriteLog(log, "Processing QuinDara Data File");
  t.now.hour = 23;
  t.now.minute = 59;
  t.now.second = 59;
  t.now.hundredths = 70;
  WriteLog(log, "");
  log.logStyle = LogStyle::TimeOnly;
  WriteLog(log, "QUINDARA.DAT Data File is Current");
  EXPECT_FALSE(t.tree.Exists("BBS.LOG")) << "held until a flush";
  FlushLog(log);
  EXPECT_EQ(t.Log(),
            "+ 05 Mar 09:07:03 Purvek  Processing QuinDara Data File\r\n"
            "+ 05 Mar 24:00:00 Purvek  \r\n"
            "+ 24:00:00  Purvek:  QUINDARA.DAT Data File is Current\r\n"s);
  EXPECT_EQ(counts->writes, 1) << "one write for the batch";
  EXPECT_EQ(FreeFileNumber(), 1);  // closed again
  FlushLog(log);                   // nothing held: nothing opened
  EXPECT_EQ(counts->writes, 1);
  EXPECT_EQ(t.LogLines().size(), 3u);
}

TEST_F(WriteLogTest, UngatheredEveryLineGoesOutAtOnce) {
  log.gather = false;
  WriteLog(log, "A");
  EXPECT_EQ(t.LogLines(), (std::vector<std::string>{"+ 05 Mar 09:07:03 Purvek  A"}));
  WriteLog(log, "B");
  EXPECT_EQ(t.LogLines().size(), 2u);
}

TEST_F(WriteLogTest, AppendsAfterTheTextOfAnExistingLog) {
  t.tree.Write("BBS.LOG", "+ earlier line\r\n");
  WriteLog(log, "A");
  FlushLog(log);
  EXPECT_EQ(t.LogLines(), (std::vector<std::string>{"+ earlier line", "+ 05 Mar 09:07:03 Purvek  A"}));
}

TEST_F(WriteLogTest, DayMonthAndTimeComeFromOneReadingOfTheClock) {
  // Across midnight: a second reading would pair 5 March with 00:00:00.
  int readings = 0;
  Host().clock = [&readings](HostClock* now) {
    *now = HostClock{2026, 3, readings == 0 ? 5 : 6, readings == 0 ? 23 : 0, readings == 0 ? 59 : 0,
                     readings == 0 ? 59 : 0, readings == 0 ? 40 : 0};
    ++readings;
  };
  WriteLog(log, "M");
  EXPECT_EQ(readings, 1);
  FlushLog(log);
  EXPECT_EQ(t.LogLines(), (std::vector<std::string>{"+ 05 Mar 23:59:59 Purvek  M"}));
}

// A batch never grows past 64 KiB: the line that would not fit sends the
// held ones first, in one write.
TEST_F(WriteLogTest, ABatchGoesOutBeforeItWouldPass64KiB) {
  auto counts = CountTransfers();
  const std::string message(1000, 'm');  // 1,028 bytes a line with stamp and CR LF
  int sentAfter = 0;
  for (int line = 1; line <= 70 && sentAfter == 0; ++line) {
    WriteLog(log, message);
    if (counts->writes > 0) sentAfter = line;
  }
  EXPECT_EQ(sentAfter, 65536 / 1028 + 1);
  EXPECT_EQ(t.LogLines().size(), static_cast<std::size_t>(sentAfter - 1));
  EXPECT_LE(counts->bytesWritten, 65536u);
  FlushLog(log);
  EXPECT_EQ(t.LogLines().size(), static_cast<std::size_t>(sentAfter));
  EXPECT_EQ(counts->writes, 2);
}

TEST_F(WriteLogTest, NoLineWaitsLongerThanASecond) {
  Host().monotonicTickNanoseconds = [] { return std::uint64_t{0}; };
  KeepLogCurrent(log);  // nothing held: nothing to do
  WriteLog(log, "first");
  steady += 600000000u;
  WriteLog(log, "second");
  KeepLogCurrent(log);
  EXPECT_FALSE(t.tree.Exists("BBS.LOG"));
  // The second is counted from the oldest line, not the newest.
  steady += 399999999u;
  KeepLogCurrent(log);
  EXPECT_FALSE(t.tree.Exists("BBS.LOG"));
  steady += 1;
  KeepLogCurrent(log);
  EXPECT_EQ(t.LogLines().size(), 2u);
  // The next line starts a new second.
  WriteLog(log, "third");
  steady += 999999999u;
  KeepLogCurrent(log);
  EXPECT_EQ(t.LogLines().size(), 2u);
}

// The loop's check with a reading the screen took a moment before: a line
// made after that reading is not due by it, however the subtraction would
// wrap; a reading of 0 is none, and the clock is read.
TEST_F(WriteLogTest, TheOnceARecordCheckWithAReadingInHand) {
  Host().monotonicTickNanoseconds = [] { return std::uint64_t{0}; };
  KeepLogCurrentAt(log, 0);  // nothing held: nothing to do
  WriteLog(log, "first");
  KeepLogCurrentAt(log, steady - 1000);
  EXPECT_FALSE(t.tree.Exists("BBS.LOG")) << "a reading from before the line";
  KeepLogCurrentAt(log, steady + 999999999u);
  EXPECT_FALSE(t.tree.Exists("BBS.LOG"));
  KeepLogCurrentAt(log, steady + 1000000000u);
  EXPECT_EQ(t.LogLines().size(), 1u);
  WriteLog(log, "second");
  KeepLogCurrentAt(log, 0);
  EXPECT_EQ(t.LogLines().size(), 1u);
  steady += 1000000000u;
  KeepLogCurrentAt(log, 0);  // the clock itself says a second has passed
  EXPECT_EQ(t.LogLines().size(), 2u);
}

TEST_F(WriteLogTest, ALogThatCannotBeOpenedLosesTheLinesQuietly) {
  for (const char* path : {"", "C:\\NODIR\\BBS.LOG", "C:\\A<B.LOG"}) {
    log.logFile = path;
    WriteLog(log, "M");
    FlushLog(log);
    EXPECT_EQ(FreeFileNumber(), 1) << path;
    EXPECT_EQ(log.heldLines, 0) << path;
  }
  EXPECT_EQ(t.screenBytes, "");  // nothing shown
  EXPECT_FALSE(t.tree.Exists("NODIR"));
}

TEST_F(WriteLogTest, AFailedWriteStillClosesTheLogAndLosesTheBatch) {
  auto realWrite = Host().write;
  Host().write = [realWrite](int fd, const void* buffer, size_t count) -> ssize_t {
    if (fd <= 2) return realWrite(fd, buffer, count);
    errno = ENOSPC;
    return -1;
  };
  WriteLog(log, "lost on a full disk");
  WriteLog(log, "lost with it");
  FlushLog(log);
  EXPECT_EQ(FreeFileNumber(), 1);
  // Every line of the batch counts as lost, with the reason of the write.
  EXPECT_EQ(log.lostLines, 2);
  EXPECT_EQ(log.lastLoss.hostError, ENOSPC);
  Host().write = realWrite;
  WriteLog(log, "written");
  FlushLog(log);
  EXPECT_EQ(t.LogLines(), (std::vector<std::string>{"+ 05 Mar 09:07:03 Purvek  written"}));
}

// A disk that takes only a part of a batch: the part is taken back, the
// log's bytes are as they were (a trailing end-of-file mark the batch began
// on included), and every line of the batch counts as lost. When the part
// cannot be taken back, only the lines it does not hold whole count.
TEST_F(WriteLogTest, ABatchWrittenInPartIsTakenBack) {
  const struct {
    const char* what;
    std::string before;
    std::size_t shortBy;
    bool truncateFails;
    int lost;
  } cases[] = {
      {"a piece of the first line", "+ earlier line\r\n", 60, false, 2},
      {"the first line and a piece", "+ earlier line\r\n", 10, false, 2},
      {"over a trailing mark", "+ earlier line\r\n\x1A\x1A\x1A", 10, false, 2},
      {"nothing taken back", "+ earlier line\r\n", 10, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    t.tree.Write("BBS.LOG", c.before);
    log.lostLines = 0;
    const HostCalls saved = Host();
    // The first write to the log takes shortBy bytes fewer; the disk has
    // room for what overwrites bytes the file already holds.
    auto first = std::make_shared<bool>(true);
    Host().write = [write = saved.write, first, shortBy = c.shortBy](int fd, const void* buffer,
                                                                     size_t count) -> ssize_t {
      if (fd <= 2 || !*first) return write(fd, buffer, count);
      *first = false;
      const ssize_t n = write(fd, buffer, count - shortBy);
      errno = ENOSPC;
      return n;
    };
    if (c.truncateFails) {
      Host().ftruncate = [](int, off_t) {
        errno = EIO;
        return -1;
      };
    }
    WriteLog(log, "User: FIRST @ V1  (Purged)");
    WriteLog(log, "User: SECOND @ V2  (Purged)");
    FlushLog(log);
    Host() = saved;
    EXPECT_EQ(FreeFileNumber(), 1);
    EXPECT_EQ(log.lostLines, c.lost);
    const std::string after = t.Log();
    if (!c.truncateFails) {
      EXPECT_EQ(after, c.before);
    } else {
      EXPECT_EQ(after.substr(0, c.before.size()), c.before);
      EXPECT_NE(after.find("FIRST"), std::string::npos) << after;
    }
  }
}

// A close that fails after the whole batch was written loses nothing.
TEST_F(WriteLogTest, AFailedCloseAfterAWholeWriteLosesNoLine) {
  const HostCalls saved = Host();
  FailCloses(EIO);
  WriteLog(log, "written");
  FlushLog(log);
  Host() = saved;
  EXPECT_EQ(log.lostLines, 0);
  EXPECT_EQ(t.LogLines(), (std::vector<std::string>{"+ 05 Mar 09:07:03 Purvek  written"}));
}

TEST_F(WriteLogTest, ALineTooLongForATextIsLostAlone) {
  WriteLog(log, std::string(32767 - 26, 'x'));  // the longest that fits with its stamp
  WriteLog(log, std::string(32767 - 25, 'y'));
  WriteLog(log, "after");
  FlushLog(log);
  EXPECT_EQ(log.lostLines, 1);
  const std::vector<std::string> lines = t.LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 32767u);
  EXPECT_EQ(lines[1], "+ 05 Mar 09:07:03 Purvek  after");
}

TEST_F(WriteLogTest, LeavesTheFilesOfItsCallerAlone) {
  t.tree.Write("DATA.TXT", "x\r\n");
  OpenFile("C:\\DATA.TXT", 1, FileMode::TextRead);
  log.logFile = "C:\\DATA.TXT";  // already open: appending is refused
  WriteLog(log, "M");
  FlushLog(log);
  EXPECT_TRUE(IsFileOpen(1));
  EXPECT_EQ(FreeFileNumber(), 2);
}

}  // namespace
