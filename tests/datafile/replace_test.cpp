#include <gtest/gtest.h>

#include <filesystem>

#include "datafile/datafile.h"
#include "files/files.h"
#include "support/phase_tree.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBackingUp = "+ 05 Mar 09:07:03 Purvek  BackingUp   QUINDARA.DAT  as  QUINDARA.BAK";

// The state the filter leaves: the data file it read to its end and the
// copy, both still open.
struct ReplaceTest : ::testing::Test {
  PhaseTree t;
  FilterOutcome outcome;
  ReplaceTest() {
    t.context.settings.dataFile = "C:\\QDR\\QUINDARA.DAT";
    t.tree.Write("QDR/QUINDARA.DAT", "old data\r\n");
    t.tree.Write("QDR/QUINDARA.TMP", "new data\r\n");
    outcome.purged = true;
    outcome.tempFile = "C:\\QDR\\QUINDARA.TMP";
    OpenAsTheFilterLeavesThem();
  }
  void OpenAsTheFilterLeavesThem() {
    CloseAllFiles();
    const Bytes dataFile = t.context.settings.dataFile;
    outcome.dataNumber = FreeFileNumber();
    OpenFile(dataFile, outcome.dataNumber, FileMode::TextRead);
    while (!AtFileEnd(outcome.dataNumber)) ReadTextLine(outcome.dataNumber);
    outcome.dataIdentity = IdentityOfOpenFile(outcome.dataNumber);
    outcome.tempNumber = FreeFileNumber();
    OpenFile(outcome.tempFile, outcome.tempNumber, FileMode::TextAppend);
  }
  PhaseEnd Replace() {
    return RunPhase(t.context, [&] { ReplaceDataFile(t.context.progress, t.context.settings, outcome); });
  }
  std::string File(const char* name) const {
    const std::string path = t.tree.Path(std::string("QDR/") + name);
    return HostFileExists(path) ? ReadHostFile(path) : "(none)";
  }
  // Sets the DOS attributes the file services read; false where the file
  // system keeps no user attributes.
  bool SetDosAttributes(const char* name, const char* value) {
    const int fd = Host().open(t.tree.Path(std::string("QDR/") + name).c_str(), 0 /* read only */, 0);
    if (fd < 0) return false;
    const bool set = Host().fsetxattr(fd, "user.DOSATTRIB", value, std::string_view(value).size(), 0) == 0;
    Host().close(fd);
    return set;
  }
};

TEST_F(ReplaceTest, TheCopyReplacesTheDataFileWhichBecomesTheOnlyBackup) {
  for (bool earlierBackup : {false, true}) {
    if (earlierBackup) {
      t.tree.Write("QDR/QUINDARA.BAK", "older data\r\n");
      t.tree.Write("QDR/QUINDARA.DAT", "old data\r\n");
      t.tree.Write("QDR/QUINDARA.TMP", "new data\r\n");
      t.tree.Write("BBS.LOG", "");
      OpenAsTheFilterLeavesThem();
    }
    const PhaseEnd end = Replace();
    ASSERT_EQ(end.kind, PhaseEnd::Returned) << earlierBackup;
    EXPECT_EQ(end.section, 1008);
    EXPECT_EQ(File("QUINDARA.DAT"), "new data\r\n");
    EXPECT_EQ(File("QUINDARA.BAK"), "old data\r\n");
    EXPECT_EQ(File("QUINDARA.TMP"), "(none)");
    EXPECT_EQ(t.LogLines(), std::vector<std::string>{kBackingUp});
    EXPECT_EQ(FreeFileNumber(), 1);
  }
}

TEST_F(ReplaceTest, NothingDroppedDeletesTheCopyAndLeavesTheRest) {
  t.tree.Write("QDR/QUINDARA.BAK", "older data\r\n");
  outcome.purged = false;
  ASSERT_EQ(Replace().kind, PhaseEnd::Returned);
  EXPECT_EQ(File("QUINDARA.DAT"), "old data\r\n");
  EXPECT_EQ(File("QUINDARA.BAK"), "older data\r\n");
  EXPECT_EQ(File("QUINDARA.TMP"), "(none)");
  EXPECT_EQ(t.LogLines(), std::vector<std::string>{"+ 05 Mar 09:07:03 Purvek  QUINDARA.DAT Data File is Current"});
}

TEST_F(ReplaceTest, AVanishedCopyFailsWhenNothingWasDropped) {
  outcome.purged = false;
  fs::remove(t.tree.Path("QDR/QUINDARA.TMP"));
  const PhaseEnd end = Replace();
  ASSERT_EQ(end.kind, PhaseEnd::Failed);
  EXPECT_EQ(end.code, 53);
  EXPECT_EQ(end.section, 1008);
  EXPECT_EQ(File("QUINDARA.DAT"), "old data\r\n");
}

// A program that takes no lock writes the data file while the filter
// copies it: lines it appended are carried over, and a change to what was
// read stops the run before anything moves.
TEST_F(ReplaceTest, ADataFileChangedSinceTheCopy) {
  t.tree.Write("QDR/QUINDARA.BAK", "older data\r\n");
  // Written through the same inode, as the verifier writes.
  t.tree.Write("QDR/QUINDARA.DAT", "old data\r\nV9 a new record\r\n");
  ASSERT_EQ(Replace().kind, PhaseEnd::Returned);
  EXPECT_EQ(File("QUINDARA.DAT"), "new data\r\nV9 a new record\r\n");
  EXPECT_EQ(File("QUINDARA.BAK"), "old data\r\nV9 a new record\r\n");

  t.tree.Write("QDR/QUINDARA.BAK", "older data\r\n");
  t.tree.Write("QDR/QUINDARA.DAT", "old data\r\n");
  t.tree.Write("QDR/QUINDARA.TMP", "new data\r\n");
  OpenAsTheFilterLeavesThem();
  t.tree.Write("QDR/QUINDARA.DAT", "OLD data\r\nV9 a new record\r\n");
  const PhaseEnd end = Replace();
  ASSERT_EQ(end.kind, PhaseEnd::Failed);
  EXPECT_EQ(end.code, 70);
  EXPECT_EQ(end.section, 1008);
  EXPECT_EQ(File("QUINDARA.DAT"), "OLD data\r\nV9 a new record\r\n");
  EXPECT_EQ(File("QUINDARA.BAK"), "older data\r\n");
  EXPECT_EQ(File("QUINDARA.TMP"), "new data\r\n");
}

TEST_F(ReplaceTest, ADataFileReplacedByAnotherFileIsNotReplaced) {
  t.tree.Write("QDR/OTHER.DAT", "old data\r\n");
  fs::rename(t.tree.Path("QDR/OTHER.DAT"), t.tree.Path("QDR/QUINDARA.DAT"));
  const PhaseEnd end = Replace();
  EXPECT_EQ(end.kind, PhaseEnd::Failed);
  EXPECT_EQ(end.code, 70);
  EXPECT_EQ(File("QUINDARA.TMP"), "new data\r\n");
}

TEST_F(ReplaceTest, AReadOnlyOldBackupStopsBeforeAnythingMoves) {
  t.tree.Write("QDR/QUINDARA.BAK", "older data\r\n");
  fs::permissions(t.tree.Path("QDR/QUINDARA.BAK"), fs::perms::owner_read | fs::perms::group_read);
  const PhaseEnd end = Replace();
  ASSERT_EQ(end.kind, PhaseEnd::Failed);
  EXPECT_EQ(end.code, 75);
  EXPECT_EQ(end.section, 1008);
  EXPECT_EQ(File("QUINDARA.DAT"), "old data\r\n");
  EXPECT_EQ(File("QUINDARA.BAK"), "older data\r\n");
  EXPECT_EQ(File("QUINDARA.TMP"), "new data\r\n");
  EXPECT_EQ(t.Log(), "");
}

TEST_F(ReplaceTest, AHiddenOldBackupMakesTheFirstRenameFail) {
  t.tree.Write("QDR/QUINDARA.BAK", "older data\r\n");
  if (!SetDosAttributes("QUINDARA.BAK", "0x2")) GTEST_SKIP() << "no user extended attributes here";
  const PhaseEnd end = Replace();
  ASSERT_EQ(end.kind, PhaseEnd::Failed);
  EXPECT_EQ(end.code, 58);
  EXPECT_EQ(end.section, 1008);
  EXPECT_EQ(t.LogLines(), std::vector<std::string>{kBackingUp});  // logged before the renames
  EXPECT_EQ(File("QUINDARA.DAT"), "old data\r\n");
  EXPECT_EQ(File("QUINDARA.BAK"), "older data\r\n");
  EXPECT_EQ(File("QUINDARA.TMP"), "new data\r\n");
}

TEST_F(ReplaceTest, ADotInADirectoryNameKeepsTheBackupBesideTheData) {
  t.context.settings.dataFile = "C:\\BBS.2\\QUINDARA.DAT";
  t.tree.Write("BBS.2/QUINDARA.DAT", "old data\r\n");
  t.tree.Write("BBS.2/QUINDARA.TMP", "new data\r\n");
  outcome.tempFile = "C:\\BBS.2\\QUINDARA.TMP";
  OpenAsTheFilterLeavesThem();
  ASSERT_EQ(Replace().kind, PhaseEnd::Returned);
  EXPECT_EQ(ReadHostFile(t.tree.Path("BBS.2/QUINDARA.BAK")), "old data\r\n");
  EXPECT_EQ(ReadHostFile(t.tree.Path("BBS.2/QUINDARA.DAT")), "new data\r\n");
  EXPECT_FALSE(t.tree.Exists("BBS.BAK"));
}

}  // namespace
