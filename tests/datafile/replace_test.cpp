#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "datafile/datafile.h"
#include "files/files.h"
#include "replacement/replacement.h"
#include "support/file_faults.h"
#include "support/phase_tree.h"
#include "support/run_state.h"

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
    outcome.dropped = 1;
    outcome.tempFile = "C:\\QDR\\QUINDARA.TMP";
    // The filter ends in the replacement's section.
    t.context.progress.currentSection = kSectionReplace;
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
  outcome.dropped = 0;
  ASSERT_EQ(Replace().kind, PhaseEnd::Returned);
  EXPECT_EQ(File("QUINDARA.DAT"), "old data\r\n");
  EXPECT_EQ(File("QUINDARA.BAK"), "older data\r\n");
  EXPECT_EQ(File("QUINDARA.TMP"), "(none)");
  EXPECT_EQ(t.LogLines(), std::vector<std::string>{"+ 05 Mar 09:07:03 Purvek  QUINDARA.DAT Data File is Current"});
}

// A program that takes no lock writes the data file while the filter
// copies it: lines it appended are carried over (a change to what was read
// is among the refusals below).
TEST_F(ReplaceTest, LinesAppendedSinceTheCopyAreCarriedOver) {
  t.tree.Write("QDR/QUINDARA.BAK", "older data\r\n");
  // Written through the same inode, as the verifier writes.
  t.tree.Write("QDR/QUINDARA.DAT", "old data\r\nV9 a new record\r\n");
  ASSERT_EQ(Replace().kind, PhaseEnd::Returned);
  EXPECT_EQ(File("QUINDARA.DAT"), "new data\r\nV9 a new record\r\n");
  EXPECT_EQ(File("QUINDARA.BAK"), "old data\r\nV9 a new record\r\n");
}

// Each refusal ends section 1008 with its code before anything moves: the
// data file, the old backup and the copy stay as they were (a copy that
// vanished aside), and the log holds only what was logged before the
// refusal was met.
TEST_F(ReplaceTest, RefusalsLeaveTheFilesAsTheyWere) {
  const std::vector<std::string> backingUp{kBackingUp};
  struct Case {
    const char* name;
    // Makes the refusal; false where the file system cannot show it.
    std::function<bool(ReplaceTest&)> arrange;
    int code;
    const char* data;
    const char* backup;
    const char* copy;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"a copy that vanished, nothing dropped",
       [](ReplaceTest& r) {
         r.outcome.dropped = 0;
         fs::remove(r.t.tree.Path("QDR/QUINDARA.TMP"));
         return true;
       },
       53, "old data\r\n", "(none)", "(none)", {"+ 05 Mar 09:07:03 Purvek  QUINDARA.DAT Data File is Current"}},
      {"the data file changed since the copy",
       [](ReplaceTest& r) {
         r.t.tree.Write("QDR/QUINDARA.BAK", "older data\r\n");
         // Written through the same inode, as the verifier writes.
         r.t.tree.Write("QDR/QUINDARA.DAT", "OLD data\r\nV9 a new record\r\n");
         return true;
       },
       70, "OLD data\r\nV9 a new record\r\n", "older data\r\n", "new data\r\n", {}},
      {"the data file replaced by another file",
       [](ReplaceTest& r) {
         r.t.tree.Write("QDR/OTHER.DAT", "old data\r\n");
         fs::rename(r.t.tree.Path("QDR/OTHER.DAT"), r.t.tree.Path("QDR/QUINDARA.DAT"));
         return true;
       },
       70, "old data\r\n", "(none)", "new data\r\n", {}},
      {"a read-only old backup",
       [](ReplaceTest& r) {
         r.t.tree.Write("QDR/QUINDARA.BAK", "older data\r\n");
         fs::permissions(r.t.tree.Path("QDR/QUINDARA.BAK"), fs::perms::owner_read | fs::perms::group_read);
         return true;
       },
       75, "old data\r\n", "older data\r\n", "new data\r\n", {}},
      {"a hidden old backup: the first rename fails",
       [](ReplaceTest& r) {
         r.t.tree.Write("QDR/QUINDARA.BAK", "older data\r\n");
         return r.SetDosAttributes("QUINDARA.BAK", "0x2");
       },
       58, "old data\r\n", "older data\r\n", "new data\r\n", backingUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(t.tree.Path("QDR/QUINDARA.BAK"));
    t.tree.Write("QDR/QUINDARA.DAT", "old data\r\n");
    t.tree.Write("QDR/QUINDARA.TMP", "new data\r\n");
    t.tree.Write("BBS.LOG", "");
    outcome.dropped = 1;
    OpenAsTheFilterLeavesThem();
    if (!c.arrange(*this)) continue;  // no user extended attributes here
    const PhaseEnd end = Replace();
    ASSERT_EQ(end.kind, PhaseEnd::Failed);
    EXPECT_EQ(end.code, c.code);
    EXPECT_EQ(end.section, 1008);
    EXPECT_EQ(File("QUINDARA.DAT"), c.data);
    EXPECT_EQ(File("QUINDARA.BAK"), c.backup);
    EXPECT_EQ(File("QUINDARA.TMP"), c.copy);
    EXPECT_EQ(t.LogLines(), c.log);
  }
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

// A program that takes no lock had the old data file open for writing when
// the copy took its place, and writes its line a moment later; another one
// opens the new data file meanwhile, finds its end, and writes there a
// moment later (as DOSBox does). The run waits for the first to close the
// old data file and carries its line over before the second may open the
// new one: both lines are in the data file, once, in the order they were
// written, and the first is in the backup too.
TEST_F(ReplaceTest, WritersThatTakeNoLockWaitWhileTheRunCarriesTheirLinesOver) {
  if (!HostGivesLeasesIn(t.tree.Path("QDR"))) GTEST_SKIP() << "the host gives no leases here";
  const std::string data = t.tree.Path("QDR/QUINDARA.DAT");
  std::thread old, next;
  auto renameOver = Host().renameOver;
  Host().renameOver = [&](const char* from, const char* to) {
    const int oldFd = ::open(data.c_str(), O_WRONLY);
    const int result = renameOver(from, to);
    old = std::thread([oldFd] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::lseek(oldFd, 0, SEEK_END);
      EXPECT_EQ(::write(oldFd, "V9 late\r\n", 9), 9);
      ::close(oldFd);
    });
    next = std::thread([&data] {
      const int fd = ::open(data.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ::lseek(fd, 0, SEEK_END);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(::write(fd, "V8 after\r\n", 10), 10);
      ::close(fd);
    });
    return result;
  };
  const PhaseEnd end = Replace();
  if (old.joinable()) old.join();
  if (next.joinable()) next.join();
  ASSERT_EQ(end.kind, PhaseEnd::Returned);
  EXPECT_EQ(File("QUINDARA.DAT"), "new data\r\nV9 late\r\nV8 after\r\n");
  EXPECT_EQ(File("QUINDARA.BAK"), "old data\r\nV9 late\r\n");
}

// Where the host gives no lease, or a writer keeps the old data file open,
// the run goes on as without leases: it never waits long, never waits at
// all where leases are refused, and still carries what it sees.
TEST_F(ReplaceTest, WithoutLeasesTheLastLookIsTakenAsItComes) {
  const struct {
    const char* name;
    int newFileRefusal;  // errno for the copy's lease, or 0: granted
    int oldFileRefusal;  // the same for the old data file's
    bool waits;
  } cases[] = {
      {"a file system without leases", EINVAL, EINVAL, false},
      {"a run that may not lease the file", EACCES, EACCES, false},
      {"another program has the copy open", EAGAIN, 0, false},
      {"a writer keeps the old data file open", 0, EAGAIN, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.tree.Write("QDR/QUINDARA.DAT", "old data\r\n");
    t.tree.Write("QDR/QUINDARA.TMP", "new data\r\n");
    OpenAsTheFilterLeavesThem();
    const std::string data = t.tree.Path("QDR/QUINDARA.DAT");
    // Written to the old data file right after the copy took its place.
    auto renameOver = Host().renameOver;
    Host().renameOver = [=](const char* from, const char* to) {
      const int fd = ::open(data.c_str(), O_WRONLY | O_APPEND);
      const int result = renameOver(from, to);
      EXPECT_EQ(::write(fd, "V9 late\r\n", 9), 9);
      ::close(fd);
      return result;
    };
    auto setLease = Host().setLease;
    std::vector<int> refused;
    Host().setLease = [&, setLease](int fd, int type) {
      const int refusal = type == F_WRLCK ? c.newFileRefusal : type == F_RDLCK ? c.oldFileRefusal : 0;
      if (refusal == 0) return setLease(fd, type);
      refused.push_back(type);
      errno = refusal;
      return -1;
    };
    int waited = 0;
    Host().sleep = [&](int milliseconds) { waited += milliseconds; };
    const PhaseEnd end = Replace();
    ASSERT_EQ(end.kind, PhaseEnd::Returned);
    EXPECT_EQ(File("QUINDARA.DAT"), "new data\r\nV9 late\r\n");
    EXPECT_EQ(File("QUINDARA.BAK"), "old data\r\nV9 late\r\n");
    EXPECT_FALSE(refused.empty());
    if (c.waits) {
      EXPECT_GE(waited, 500);
      EXPECT_LE(waited, 2000);
    } else {
      EXPECT_EQ(waited, 0);
    }
    ResetHost();
    t.tree.Write("QDR/QUINDARA.BAK", "");
    fs::remove(t.tree.Path("QDR/QUINDARA.BAK"));
  }
}

}  // namespace
