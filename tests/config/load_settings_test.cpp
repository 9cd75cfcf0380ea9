/*
 * Loads settings from configuration files written into a temporary tree and checks both the values
 * and the way the phase ends. Each test sets the QDR variable first, since the path is worked out
 * from it and the argument, then runs the load as a phase. A return, a notice or a failure thus
 * comes back as a PhaseEnd whose section tells how far the load got.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "console/console.h"
#include "files/files.h"
#include "support/phase_tree.h"

namespace {

struct LoadSettingsTest : ::testing::Test {
  PhaseTree t;
  RunSettings settings;
  void SetQdr(std::string value) {
    // The lambda holds its own copy of the value, so the pointer it returns stays good while this
    // getenv is installed.
    Host().getenv = [value](const char* name) -> const char* {
      return std::string_view(name) == "QDR" ? value.c_str() : nullptr;
    };
  }
  PhaseEnd Load(std::string_view tail) {
    // The assignment happens only if LoadSettings returns; after a notice or failure, settings
    // keeps what it held.
    return RunPhase(t.context, [&] { settings = LoadSettings(t.context.progress, tail); });
  }
};

TEST_F(LoadSettingsTest, ReadsTheFourKeysAndClosesTheFile) {
  SetQdr("");
  t.tree.Write("QDR/QUINDARA.CFG",
               "; Purvek/2 settings\r\n"
               "BBSLOGFILE c:\\bbs\\bbs.log\r\n"
               "LOGSTYLE FD\r\n"
               "QDRLOG c:\\qdr\r\n"
               "LASTUSER C:\\BBS\\LASTUSER.BBS");  // the last line has no terminator
  const PhaseEnd end = Load("c:\\qdr");
  ASSERT_EQ(end.kind, PhaseEnd::Returned);
  EXPECT_EQ(end.section, 1003);
  EXPECT_EQ(settings.logFile, "C:\\BBS\\BBS.LOG");
  EXPECT_EQ(settings.logStyle, LogStyle::TimeOnly);
  EXPECT_EQ(settings.dataFile, "C:\\QDR\\QUINDARA.DAT");
  // The value is cut at its first LASTUS and USER.BBS is added: C:\BBS\LASTUSER.BBS gives
  // C:\BBS\USER.BBS.
  EXPECT_EQ(settings.userFile, "C:\\BBS\\USER.BBS");
  EXPECT_EQ(FreeFileNumber(), 1);  // closed again
}

TEST_F(LoadSettingsTest, FoundThroughQdrOrNamedByTheArgument) {
  t.tree.Write("Q/QUINDARA.CFG", "QDRLOG C:\\FROM-QDR\r\n");
  t.tree.Write("Q/NIGHT.CFG", "QDRLOG C:\\NIGHT\r\n");
  SetQdr("c:\\q");
  ASSERT_EQ(Load("").kind, PhaseEnd::Returned);
  EXPECT_EQ(settings.dataFile, "C:\\FROM-QDR\\QUINDARA.DAT");
  // QDR is still set here, so this also shows that the argument wins over it.
  ASSERT_EQ(Load("c:\\q\\night.cfg").kind, PhaseEnd::Returned);
  EXPECT_EQ(settings.dataFile, "C:\\NIGHT\\QUINDARA.DAT");
}

TEST_F(LoadSettingsTest, AnEmptyFileGivesTheDefaults) {
  SetQdr("");
  t.tree.Write("QDR/QUINDARA.CFG", "");
  ASSERT_EQ(Load("C:\\QDR").kind, PhaseEnd::Returned);
  EXPECT_EQ(settings.logFile, "");
  EXPECT_EQ(settings.dataFile, "");
  EXPECT_EQ(settings.userFile, "");
  EXPECT_EQ(settings.logStyle, LogStyle::Standard);
}

TEST_F(LoadSettingsTest, AMissingFileStopsWithItsNoticeAndLogsNothing) {
  SetQdr("");
  t.tree.MakeDirectory("QDR/QUINDARA.CFG");  // a directory of that name is no file
  // Where the banner leaves the cursor: right after the loading line.
  MoveCursor(t.context.progress.console, 3, 30);
  const PhaseEnd end = Load("c:\\qdr");
  ASSERT_EQ(end.kind, PhaseEnd::Ended);
  EXPECT_EQ(end.status, kExitNotice);
  EXPECT_EQ(end.section, 1002);
  EXPECT_EQ(t.Row(3, 30, 30), " *  QUINDARA.CFG NOT FOUND  * ");
  EXPECT_EQ(t.Attribute(3, 30), 0x0C);
  // The notice is 30 cells wide from column 30, so column 59 is its last.
  EXPECT_EQ(t.Attribute(3, 59), 0x0C);
  EXPECT_FALSE(t.tree.Exists("BBS.LOG"));
}

TEST_F(LoadSettingsTest, AMalformedPathFailsInTheExistenceTest) {
  SetQdr("");
  // Without .CFG the argument is a directory, so the path tested is C:\A<B\QUINDARA.CFG.
  const PhaseEnd end = Load("c:\\a<b");
  ASSERT_EQ(end.kind, PhaseEnd::Failed);
  EXPECT_EQ(end.code, 64);
  EXPECT_EQ(end.section, 1002);
}

}  // namespace
