#include <gtest/gtest.h>

#include "console/console.h"
#include "files/files.h"
#include "roster/roster.h"
#include "support/phase_tree.h"

namespace {

using namespace std::string_literals;

struct ScanTest : ::testing::Test {
  PhaseTree t;
  UserRoster roster;
  ScanTest() { t.context.settings.userFile = "C:\\BBS\\USER.BBS"; }
  PhaseEnd Scan() {
    return RunPhase(t.context, [&] { roster = ScanUserFile(t.context.progress, t.context.settings); });
  }
};

TEST_F(ScanTest, RecordsOfEveryLengthBbsesUse) {
  const struct {
    int recordLength;
    std::string extra;  // bytes after the whole records
    std::string roster;
  } cases[] = {
      // An exact multiple: one more pass reads nothing and adds a lone NUL.
      {180, "", "ANN\0BOB\0CY\0\0"s},
      {240, "", "ANN\0BOB\0CY\0\0"s},
      {460, "", "ANN\0BOB\0CY\0\0"s},
      // A whole record without any NUL gives an empty entry.
      {240, std::string(240, 'Q'), "ANN\0BOB\0CY\0\0"s},
  };
  for (const auto& c : cases) {
    t.tree.Write("BBS/USER.BBS", UserFileBytes(c.recordLength, {"ANN", "BOB", "CY"}) + c.extra);
    const PhaseEnd end = Scan();
    ASSERT_EQ(end.kind, PhaseEnd::Returned) << c.recordLength;
    EXPECT_EQ(end.section, 1005);
    EXPECT_EQ(roster.Names(), c.roster) << c.recordLength << " + " << c.extra.size();
    EXPECT_EQ(FreeFileNumber(), 1);  // the user file is closed
  }
}

TEST_F(ScanTest, ShowsTheHeadingAndEachNameOnRowThree) {
  t.tree.Write("BBS/USER.BBS", UserFileBytes(240, {"ANNA LONGNAME", "BOB", "CY"}));
  // The loading line the banner left on row 3.
  MoveCursor(t.context.progress.console, 3, 5);
  WriteText(t.context.progress.console, "LOADING QUINDARA.CFG FILE");
  ASSERT_EQ(Scan().kind, PhaseEnd::Returned);
  EXPECT_EQ(t.Row(3, 1, 4), "    ");
  EXPECT_EQ(t.Row(3, 5, 19), "Scanning USER.BBS: ");
  EXPECT_EQ(t.Attribute(3, 5), 0x0B);
  EXPECT_EQ(t.Attribute(3, 23), 0x0B);
  // The last entry is the lone NUL of the pass past the last record, a blank
  // cell; the longer names before it erased.
  const unsigned char nulCell = t.context.progress.console.cells[2][23].character;
  EXPECT_TRUE(nulCell == ' ' || nulCell == 0) << int(nulCell);
  EXPECT_EQ(t.Row(3, 25, 56), std::string(56, ' '));
  EXPECT_EQ(t.Attribute(3, 24), 0x0F);
  EXPECT_EQ(t.LogLines(), (std::vector<std::string>{"+ 05 Mar 09:07:03 Purvek  Processing QuinDara Data File"}));
}

TEST_F(ScanTest, ANameFieldWithoutNulRunsToTheFirstNulBeyondIt) {
  std::string file = UserFileBytes(240, {"X"});
  file.replace(0, 40, std::string(40, 'L'));
  file[40] = '\0';
  t.tree.Write("BBS/USER.BBS", file);
  ASSERT_EQ(Scan().kind, PhaseEnd::Returned);
  EXPECT_EQ(roster.Names(), std::string(40, 'L') + "\0\0"s);
}

// A user file that names nobody ends the run with 59 before the data file is
// looked at: without a record length in section 1004, after the record loop
// in section 1005.
TEST_F(ScanTest, AUserFileThatNamesNobodyEndsTheRun) {
  const std::string nine = UserFileBytes(240, {"ANN", "BOB", "CY", "DAN", "EVE", "FAY", "GUS", "HAL", "IDA"});
  auto withoutRecordSize = [&](std::size_t size) {
    std::string file = nine.substr(0, size);
    if (size > 161) file[161] = '\0';
    return file;
  };
  // 400-byte records of another program: the record-size byte says 400, but
  // every record begins with a zero byte, so every entry is a lone NUL.
  std::string foreign(1200, 'F');
  for (std::size_t at = 0; at < foreign.size(); at += 400) foreign[at] = '\0';
  foreign[161] = 400 / 20;
  // Records holding no NUL at all give empty entries, and the pass after the
  // last whole record reads nothing: a lone NUL.
  std::string noNul(720, 'Q');
  noNul[161] = 240 / 20;
  const struct {
    const char* what;
    std::string file;
    int section;
  } cases[] = {
      {"empty", "", 1004},
      {"one byte", withoutRecordSize(1), 1004},
      {"100 bytes", withoutRecordSize(100), 1004},
      {"161 bytes", withoutRecordSize(161), 1004},
      {"record size 0 in 239 bytes", withoutRecordSize(239), 1004},
      {"record size 0 in 240 bytes", withoutRecordSize(240), 1004},
      {"record size 0 in 2000 bytes", withoutRecordSize(2000), 1004},
      {"foreign 400-byte records", foreign, 1005},
      {"records without any NUL", noNul, 1005},
  };
  for (const auto& c : cases) {
    t.tree.Write("BBS/USER.BBS", c.file);
    const PhaseEnd end = Scan();
    ASSERT_EQ(end.kind, PhaseEnd::Failed) << c.what;
    EXPECT_EQ(end.code, 59) << c.what;
    EXPECT_EQ(end.section, c.section) << c.what;
  }
  // One entry with a name among lone NULs is enough.
  foreign[800] = 'Z';
  foreign[801] = '\0';
  t.tree.Write("BBS/USER.BBS", foreign);
  ASSERT_EQ(Scan().kind, PhaseEnd::Returned);
  EXPECT_EQ(roster.Names(), "\0\0Z\0\0"s);
}

// A user file whose length is no whole number of records (cut short while
// the BBS wrote it, or another BBS's layout) ends the run with 59 as soon as
// the record length is known, before any name is read.
TEST_F(ScanTest, AUserFileCutShortEndsTheRunBeforeTheRecords) {
  const std::string three = UserFileBytes(240, {"ANN", "BOB", "CY"});
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"cut inside the first record", three.substr(0, 200)},
      {"cut inside the last record", three.substr(0, 600)},
      {"one byte beyond", three + "Z"},
      {"a record length that does not fit", UserFileBytes(460, {"ANN", "BOB"}).substr(0, 900)},
  };
  for (const auto& c : cases) {
    t.tree.Write("BBS/USER.BBS", c.file);
    const PhaseEnd end = Scan();
    ASSERT_EQ(end.kind, PhaseEnd::Failed) << c.what;
    EXPECT_EQ(end.code, 59) << c.what;
    EXPECT_EQ(end.section, 1004) << c.what;
    EXPECT_NE(end.account.find("no whole number of"), std::string::npos) << c.what;
    // No name reached row 3.
    EXPECT_EQ(t.Row(3, 24, 36), std::string(36, ' ')) << c.what;
    CloseAllFiles();  // the error trap's part
  }
}

TEST_F(ScanTest, TheRosterHoldsAtMost32767Bytes) {
  // Six 36-byte names (their entries run into the NUL after the field: 37
  // bytes), 904 of 35 bytes (36 with the NUL), and the lone NUL of the pass
  // after the last record: 32,767 bytes exactly.
  std::vector<std::string> names;
  for (int i = 0; i < 910; ++i) names.push_back(std::string(i < 6 ? 32 : 31, 'N') + std::to_string(1000 + i));
  const std::string records = UserFileBytes(460, names);
  t.tree.Write("BBS/USER.BBS", records);
  const PhaseEnd fits = Scan();
  ASSERT_EQ(fits.kind, PhaseEnd::Returned);
  EXPECT_EQ(roster.Names().size(), 32767u);

  // One more name of 36 bytes instead of 35: one byte too many.
  names[6] = std::string(32, 'N') + "1006";
  t.tree.Write("BBS/USER.BBS", UserFileBytes(460, names));
  const PhaseEnd full = Scan();
  ASSERT_EQ(full.kind, PhaseEnd::Failed);
  EXPECT_EQ(full.code, 5);
  EXPECT_EQ(full.section, 1005);
}

TEST_F(ScanTest, AMissingUserFileStopsWithItsNoticeAndLogsIt) {
  for (const char* path : {"", "C:\\BBS\\USER.BBS", "C:\\NODIR\\USER.BBS"}) {
    t.context.settings.userFile = path;
    t.tree.Write("BBS.LOG", "");
    const PhaseEnd end = Scan();
    ASSERT_EQ(end.kind, PhaseEnd::Ended) << path;
    EXPECT_EQ(end.status, kExitNotice);
    EXPECT_EQ(end.section, 1004);
    EXPECT_EQ(t.Row(3, 24, 31), " *  USER.BBS FILE NOT FOUND  * ");
    EXPECT_EQ(t.Attribute(3, 24), 0x0C);
    EXPECT_EQ(t.LogLines(), (std::vector<std::string>{"+ 05 Mar 09:07:03 Purvek  Processing QuinDara Data File",
                                                      "+ 05 Mar 09:07:03 Purvek   *  USER.BBS FILE NOT FOUND  * "}))
        << path;
  }
}

TEST_F(ScanTest, ADirectoryNamedLikeTheUserFileIsNoUserFile) {
  t.tree.MakeDirectory("BBS/USER.BBS");
  const PhaseEnd end = Scan();
  EXPECT_EQ(end.kind, PhaseEnd::Ended);
  EXPECT_EQ(end.status, kExitNotice);
}

TEST_F(ScanTest, AMalformedPathFailsInsteadOfTheNotice) {
  t.context.settings.userFile = "C:\\BBS\\US<ER.BBS";
  const PhaseEnd end = Scan();
  ASSERT_EQ(end.kind, PhaseEnd::Failed);
  EXPECT_EQ(end.code, 64);
  EXPECT_EQ(end.section, 1004);
}

}  // namespace
