#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"

namespace {

RunSettings Apply(const std::vector<std::string>& lines) {
  ConfigReader reader;
  RunSettings settings;
  for (const auto& line : lines) ApplyConfigLine(reader, line, settings);
  return settings;
}

struct LineCase {
  std::vector<std::string> lines;
  std::string logFile, dataFile, userFile;
};

TEST(ApplyConfigLine, LinesAndTheSettingsTheyGive) {
  // 70 bytes whose 60th is a blank: 55 bytes, 10 blanks, 5 bytes.
  const std::string seventy = "C:\\" + std::string(52, 'A') + std::string(10, ' ') + std::string(5, 'B');
  const LineCase cases[] = {
      {{}, "", "", ""},
      {{"bbslogfile   c:\\bbs\\bbs.log  "}, "C:\\BBS\\BBS.LOG", "", ""},
      {{" BBSLOGFILE C:\\X.LOG"}, "", "", ""},  // the key must stand in column 1
      {{"BBSLOGFILE=C:\\X.LOG"}, "", "", ""},
      {{"BBSLOGFILE\tC:\\X.LOG"}, "", "", ""},
      {{"BBSLOGFILE C:\\A.LOG", "BBSLOGFILE "}, "", "", ""},  // key and one blank: empty
      {{"BBSLOGFILE C:\\A.LOG", "BBSLOGFILE c:\\b.log"}, "C:\\B.LOG", "", ""},
      {{"ABC", "ABCD"}, "", "", ""},
      {{"; BBSLOGFILE C:\\X.LOG"}, "", "", ""},
      {{"QDRLOG c:\\qdr"}, "", "C:\\QDR\\QUINDARA.DAT", ""},
      {{"QDRLOG "}, "", "\\QUINDARA.DAT", ""},
      // 70 bytes: the first 60 are kept, less the blanks at their end.
      {{"QDRLOG " + seventy}, "", "C:\\" + std::string(52, 'A') + "\\QUINDARA.DAT", ""},
      {{"BBSLOGFILE " + seventy}, "C:\\" + std::string(52, 'A'), "", ""},
      {{"LASTUSER c:\\bbs\\lastuser.bbs"}, "", "", "C:\\BBS\\USER.BBS"},
      {{"LASTUSER lastuser.bbs"}, "", "", "USER.BBS"},
      {{"LASTUSER c:\\a\\lastus\\b\\lastuser.bbs"}, "", "", "C:\\A\\USER.BBS"},
      // The value is not cut to 60 bytes for this key.
      {{"LASTUSER C:\\" + std::string(70, 'D') + "\\LASTUSER.BBS"}, "", "", "C:\\" + std::string(70, 'D') + "\\USER.BBS"},
      // A line without a blank reuses the value of the last line with one.
      {{"BBSLOGFILE c:\\bbs\\lastus.log", "LASTUSER"}, "C:\\BBS\\LASTUS.LOG", "", "C:\\BBS\\USER.BBS"},
      {{"lastuser\tc:\\x\\lastuser.bbs"}, "", "", ""},  // keyword is the whole line
  };
  for (const auto& c : cases) {
    const RunSettings s = Apply(c.lines);
    const std::string first = c.lines.empty() ? "(none)" : c.lines.back();
    EXPECT_EQ(s.logFile, c.logFile) << first;
    EXPECT_EQ(s.dataFile, c.dataFile) << first;
    EXPECT_EQ(s.userFile, c.userFile) << first;
    EXPECT_EQ(s.logStyle, LogStyle::Standard) << first;
  }
}

TEST(ApplyConfigLine, LogStyleTurnsToFdAndNeverBack) {
  const struct {
    std::vector<std::string> lines;
    LogStyle style;
  } cases[] = {
      {{"LOGSTYLE fd"}, LogStyle::TimeOnly},
      {{"LOGSTYLE FDX"}, LogStyle::TimeOnly},
      {{"LOGSTYLE Fd-style"}, LogStyle::TimeOnly},
      {{"logstyle   fD   "}, LogStyle::TimeOnly},
      {{"LOGSTYLE F"}, LogStyle::Standard},
      {{"LOGSTYLE STANDARD"}, LogStyle::Standard},
      {{"LOGSTYLE FD", "LOGSTYLE STANDARD"}, LogStyle::TimeOnly},
      {{"LOGSTYLE"}, LogStyle::Standard},  // the whole line is the keyword, value empty
      {{"XYZW FD", "LOGSTYLE"}, LogStyle::TimeOnly},  // the earlier value persists
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Apply(c.lines).logStyle, c.style) << c.lines.back();
  }
}

// Lines that look like the LASTUSER or QDRLOG key but set nothing, because a
// tab or "=" follows the key: the first of each is kept for the notice.
TEST(ApplyConfigLine, KeepsTheFirstLineThatLooksLikeAKey) {
  const struct {
    std::vector<std::string> lines;
    std::string userFileLookalike, dataFileLookalike;
  } cases[] = {
      {{"LASTUSER\tC:\\BBS\\LASTUSER.BBS"}, "LASTUSER\tC:\\BBS\\LASTUSER.BBS", ""},
      {{"qdrlog=c:\\qdr", "QDRLOG\tD:\\QDR"}, "", "qdrlog=c:\\qdr"},
      {{"LASTUSER\t C:\\MY BBS\\LASTUSER.BBS"}, "LASTUSER\t C:\\MY BBS\\LASTUSER.BBS", ""},
      {{"LASTUSER C:\\BBS\\LASTUSER.BBS", "QDRLOG C:\\QDR"}, "", ""},  // keys that count
      {{"LASTUSERS\tX", "QDRLOGX=Y", "BBSLOGFILE\tC:\\BBS.LOG"}, "", ""},
      {{";LASTUSER\tX", " QDRLOG=Y"}, "", ""},  // a comment, a key not in column 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    ConfigReader reader;
    RunSettings settings;
    for (const auto& line : c.lines) ApplyConfigLine(reader, line, settings);
    EXPECT_EQ(settings.userFileLookalike, c.userFileLookalike);
    EXPECT_EQ(settings.dataFileLookalike, c.dataFileLookalike);
  }
}

// Lines that would have set BBSLOGFILE or LOGSTYLE but for a tab or "="
// after the key or blanks before it: the first of each is kept with the
// rule it breaks, and a line that counts says the key is set after all.
TEST(ApplyConfigLine, KeepsTheNearMissesOfTheLogKeys) {
  const std::string blanks = "a key and its value are separated by blanks";
  const std::string column = "a key stands at the start of its line";
  const struct {
    std::vector<std::string> lines;
    std::string logFileLine, logFileWhy, logStyleLine, logStyleWhy;
    bool logFileKeyed, logStyleKeyed;
  } cases[] = {
      {{"BBSLOGFILE\tC:\\BBS.LOG"}, "BBSLOGFILE\tC:\\BBS.LOG", blanks, "", "", false, false},
      {{"logstyle=fd", "LOGSTYLE\tFD"}, "", "", "logstyle=fd", blanks, false, false},
      {{" \tBBSLOGFILE=C:\\X.LOG"}, " \tBBSLOGFILE=C:\\X.LOG", column, "", "", false, false},
      {{"  LOGSTYLE FD", "LOGSTYLE FD"}, "", "", "  LOGSTYLE FD", column, false, true},
      {{"BBSLOGFILE C:\\BBS.LOG", "LOGSTYLE STANDARD"}, "", "", "", "", true, true},
      {{"BBSLOGFILEX\tC:\\X", "LOGSTYLES=FD", "BBSLOGFILE", "; LOGSTYLE\tFD"}, "", "", "", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    ConfigReader reader;
    RunSettings settings;
    for (const auto& line : c.lines) ApplyConfigLine(reader, line, settings);
    EXPECT_EQ(reader.logFileNearMiss.line, c.logFileLine);
    EXPECT_EQ(reader.logFileNearMiss.why, c.logFileWhy);
    EXPECT_EQ(reader.logStyleNearMiss.line, c.logStyleLine);
    EXPECT_EQ(reader.logStyleNearMiss.why, c.logStyleWhy);
    EXPECT_EQ(reader.logFileKeyed, c.logFileKeyed);
    EXPECT_EQ(reader.logStyleKeyed, c.logStyleKeyed);
  }
}

}  // namespace
