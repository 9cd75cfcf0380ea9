#include <gtest/gtest.h>

#include <cerrno>

#include "log/log.h"
#include "files/files.h"
#include "support/phase_tree.h"

namespace {

using namespace std::string_literals;

struct WriteLogTest : ::testing::Test {
  PhaseTree t;
  RunLog log;
  WriteLogTest() { log.logFile = "C:\\BBS.LOG"; }
};

TEST_F(WriteLogTest, CreatesTheLogThenAppendsOneLinePerCall) {
  WriteLog(log, "Processing QuinDara Data File");
  t.now.hour = 23;
  t.now.minute = 59;
  t.now.second = 59;
  t.now.hundredths = 70;
  WriteLog(log, "");
  log.logStyle = LogStyle::Fd;
  WriteLog(log, "QUINDARA.DAT Data File is Current");
  EXPECT_EQ(t.Log(),
            "+ 05 Mar 09:07:03 Purvek  Processing QuinDara Data File\r\n"
            "+ 05 Mar 24:00:00 Purvek  \r\n"
            "+ 24:00:00  Purvek:  QUINDARA.DAT Data File is Current\r\n"s);
  EXPECT_EQ(FreeFileNumber(), 1);  // closed after every line
}

TEST_F(WriteLogTest, AppendsAfterTheTextOfAnExistingLog) {
  t.tree.Write("BBS.LOG", "+ earlier line\r\n");
  WriteLog(log, "A");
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
  EXPECT_EQ(t.LogLines(), (std::vector<std::string>{"+ 05 Mar 23:59:59 Purvek  M"}));
}

TEST_F(WriteLogTest, ALogThatCannotBeOpenedLosesTheLineQuietly) {
  for (const char* path : {"", "C:\\NODIR\\BBS.LOG", "C:\\A<B.LOG"}) {
    log.logFile = path;
    WriteLog(log, "M");
    EXPECT_EQ(FreeFileNumber(), 1) << path;
  }
  EXPECT_EQ(t.screenBytes, "");  // nothing shown
  EXPECT_FALSE(t.tree.Exists("NODIR"));
}

TEST_F(WriteLogTest, AFailedWriteStillClosesTheLog) {
  auto realWrite = Host().write;
  Host().write = [realWrite](int fd, const void* buffer, size_t count) -> ssize_t {
    if (fd <= 2) return realWrite(fd, buffer, count);
    errno = ENOSPC;
    return -1;
  };
  WriteLog(log, "lost on a full disk");
  EXPECT_EQ(FreeFileNumber(), 1);
  Host().write = realWrite;
  WriteLog(log, "written");
  EXPECT_EQ(t.LogLines(), (std::vector<std::string>{"+ 05 Mar 09:07:03 Purvek  written"}));
}

TEST_F(WriteLogTest, LeavesTheFilesOfItsCallerAlone) {
  t.tree.Write("DATA.TXT", "x\r\n");
  OpenFile("C:\\DATA.TXT", 1, FileMode::TextRead);
  log.logFile = "C:\\DATA.TXT";  // already open: appending is refused
  WriteLog(log, "M");
  EXPECT_TRUE(IsFileOpen(1));
  EXPECT_EQ(FreeFileNumber(), 2);
}

}  // namespace
