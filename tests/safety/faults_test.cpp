// Whole runs meeting the faults of a shared BBS: a full disk, the verifier
// writing while the copy runs, locks the BBS or the verifier holds, a backup
// that cannot be deleted or is not seen, files that vanish or turn into
// directories, drives that do not exist. Each run ends as its rules say, no
// record is lost, a copy that will not replace the data file is gone, and
// once the fault is cleared the next run does the job.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "support/child_run.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"
#include "support/replacing_tree.h"

namespace fs = std::filesystem;

namespace {

constexpr char kAppended[] = "V1006       SYSOP                               555-0106";

// The host path behind a descriptor, for hooks that pick one file out.
std::string PathOfDescriptor(int fd) {
  std::error_code error;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

// In the child: when the filter has read the data file to its end, `act`
// runs once.
void AfterTheLastReadOfTheDataFile(std::function<void()> act) {
  auto done = std::make_shared<bool>(false);
  auto read = Host().read;
  Host().read = [=](int fd, void* buffer, size_t count) {
    const ssize_t got = read(fd, buffer, count);
    if (!*done && got == 0 && PathOfDescriptor(fd).ends_with("/QUINDARA.DAT")) {
      *done = true;
      act();
    }
    return got;
  };
}

// In the child: a program that takes no lock opened the data file before
// the copy took its place, and writes it right after (`act` gets its
// descriptor on the old data file).
void WritesTheOldDataFileAcrossTheReplacement(const std::string& root, std::function<void(int fd)> act) {
  auto renameOver = Host().renameOver;
  Host().renameOver = [=](const char* from, const char* to) {
    const int fd = ::open((root + "/" + kDataFile).c_str(), O_WRONLY);
    const int result = renameOver(from, to);
    if (fd < 0) ::_exit(98);
    act(fd);
    ::close(fd);
    return result;
  };
}

// In the child: after the first read of the data file, `act` runs once.
void AfterFirstReadOfTheDataFile(std::function<void()> act) {
  auto done = std::make_shared<bool>(false);
  auto read = Host().read;
  Host().read = [=](int fd, void* buffer, size_t count) {
    const ssize_t got = read(fd, buffer, count);
    if (!*done && got > 0 && PathOfDescriptor(fd).ends_with("/QUINDARA.DAT")) {
      *done = true;
      act();
    }
    return got;
  };
}

// In the child: right after the copy is closed, or flushed, another program
// deletes it.
void TheCopyVanishesWhenClosed() {
  auto close = Host().close;
  Host().close = [=](int fd) {
    const std::string path = PathOfDescriptor(fd);
    const int result = close(fd);
    if (path.ends_with("/QUINDARA.TMP")) ::unlink(path.c_str());
    return result;
  };
}
void TheCopyVanishesWhenFlushed() {
  auto fsync = Host().fsync;
  Host().fsync = [=](int fd) {
    const std::string path = PathOfDescriptor(fd);
    const int result = fsync(fd);
    if (path.ends_with("/QUINDARA.TMP")) ::unlink(path.c_str());
    return result;
  };
}

void WriteConfig(const TempTree& tree, const std::string& dataDrive, const std::string& userDrive,
                 const std::string& logDrive) {
  tree.Write("QDR/QUINDARA.CFG", "BBSLOGFILE " + logDrive + ":\\BBS.LOG\r\nQDRLOG " + dataDrive +
                                     ":\\QDR\r\nLASTUSER " + userDrive + ":\\BBS\\LASTUSER.BBS\r\n");
}

// The verifier adds the record of a caller it has just verified.
void AppendARecord(const std::string& root) {
  const int fd = ::open((root + "/" + kDataFile).c_str(), O_WRONLY | O_APPEND);
  const std::string line = std::string(kAppended) + "\r\n";
  if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(98);
  ::close(fd);
}

struct FaultCase {
  const char* name;
  // Changes the tree; what it gives (a lock holder) lives until the run ends.
  std::function<std::shared_ptr<void>(const TempTree&)> before;
  // Runs in the child before the run: host faults.
  std::function<void(const std::string& root)> inject;
  int status;
  int section;  // of the "Program Error" line; 0: none expected
  // What the run leaves (kMissing, or a file's bytes; "old", "new", "older"
  // and "old+" stand for the tree's data file before and after, the older
  // backup and the data file with the verifier's record appended; null:
  // not looked at).
  const char* data;
  const char* backup;
  const char* temp;
  // What the sysop (or time) does before the next run; null: nothing.
  std::function<void(const TempTree&)> clear = nullptr;
  const char* dataAfterRecovery = "new";
  bool dropsNothing = false;
  std::vector<std::string> arguments = {"C:\\QDR"};
  bool logLost = false;  // the log cannot be written: every line is lost
  const char* lastLogLine = nullptr;  // how the log ends; null: not looked at
  // What the line on standard error says of the files; null: a failed run
  // that says nothing of a replacement.
  const char* says = nullptr;
};

// A run that fails after its purge lines, before the copy took the data
// file's place, says so after them.
constexpr char kAbandoned70[] = "Purge abandoned: Program Error 7000:1008; QUINDARA.DAT left as it was";
constexpr char kAbandoned75[] = "Purge abandoned: Program Error 7500:1008; QUINDARA.DAT left as it was";
constexpr char kAbandoned58[] = "Purge abandoned: Program Error 5800:1008; QUINDARA.DAT left as it was";
// A run that replaced the data file ends its log with the backup line.
constexpr char kBackingUp[] = "BackingUp   QUINDARA.DAT  as  QUINDARA.BAK";
// The line of a failure after the copy took the data file's place.
constexpr char kReplaced[] = "; QUINDARA.DAT is already the new data file, QUINDARA.BAK the old one";
constexpr char kLinesLeftBehind[] =
    ": the disk is full; QUINDARA.DAT is already the new data file, QUINDARA.BAK the old one; the lines appended to it meanwhile "
    "could not be carried over: they are only in QUINDARA.BAK";

// In the child: the verifier appends its record to the old data file
// across the replacement.
void AppendsAcrossTheReplacement(const std::string& root) {
  WritesTheOldDataFileAcrossTheReplacement(root, [](int fd) {
    const std::string line = std::string(kAppended) + "\r\n";
    if (::lseek(fd, 0, SEEK_END) < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      ::_exit(98);
    }
  });
}

// In the child: the verifier changes the old data file's first byte across
// the replacement, a change no run can carry over.
void UpdatesInPlaceAcrossTheReplacement(const std::string& root) {
  WritesTheOldDataFileAcrossTheReplacement(root, [](int fd) {
    if (::pwrite(fd, "q", 1, 0) != 1) ::_exit(98);
  });
}

bool IsDirectory(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::shared_ptr<void> Lock(const TempTree& tree, const char* relative, LockKind kind) {
  auto holder = std::make_shared<LockHolder>(tree.Path(relative), kind);
  if (!holder->holding) throw std::runtime_error("could not take the lock");
  return holder;
}

std::shared_ptr<void> Nothing(const TempTree&) { return nullptr; }

const std::vector<FaultCase> kFaults = {
    {.name = "FlushOfTheCopyMeetsAFullDisk", .before = Nothing,
     .inject =
         [](const std::string&) {
           Host().fsync = [](int) {
             errno = ENOSPC;
             return -1;
           };
         },
     .status = 61, .section = 1008,
     .data = "old", .backup = "older", .temp = kMissing},
    // The filter reads it on: the copy holds it.
    {.name = "VerifierAppendsARecordDuringTheCopy", .before = Nothing,
     .inject = [](const std::string& root) { AfterFirstReadOfTheDataFile([root] { AppendARecord(root); }); },
     .status = 0, .section = 0,
     .data = "new+", .backup = "old+", .temp = kMissing,
     .dataAfterRecovery = "new+"},
    // Appended lines are carried over to the new data file.
    {.name = "VerifierAppendsARecordAfterTheCopy", .before = Nothing,
     .inject = [](const std::string& root) { AfterTheLastReadOfTheDataFile([root] { AppendARecord(root); }); },
     .status = 0, .section = 0,
     .data = "new+", .backup = "old+", .temp = kMissing,
     .dataAfterRecovery = "new+", .lastLogLine = kBackingUp},
    {.name = "VerifierAppendsToTheOldDataFileAcrossTheReplacement", .before = Nothing,
     .inject = AppendsAcrossTheReplacement,
     .status = 0, .section = 0,
     .data = "new+", .backup = "old+", .temp = kMissing,
     .dataAfterRecovery = "new+"},
    // A change the run cannot carry over: the new data file stands, the
    // change waits in the backup, and the run says so.
    {.name = "VerifierUpdatesTheOldDataFileInPlaceAcrossTheReplacement", .before = Nothing,
     .inject = UpdatesInPlaceAcrossTheReplacement,
     .status = 70, .section = 1008,
     .data = "new", .backup = "qld", .temp = kMissing,
     .lastLogLine = kBackingUp, .says = kReplaced},
    // The same on a data file last written long before the run, which the
    // second look reads again only when its times show a write.
    {.name = "VerifierUpdatesAnOldDataFileInPlaceAcrossTheReplacement",
     .before = [](const TempTree&) -> std::shared_ptr<void> {
       std::this_thread::sleep_for(std::chrono::milliseconds(50));
       return nullptr;
     },
     .inject = UpdatesInPlaceAcrossTheReplacement,
     .status = 70, .section = 1008,
     .data = "new", .backup = "qld", .temp = kMissing,
     .lastLogLine = kBackingUp, .says = kReplaced},
    // Whatever fails after the replacement comes after the second look:
    // the record appended meanwhile is in the new data file, whole, and the
    // line says that the data file was replaced.
    {.name = "DirectoryFlushRefusedAfterTheReplacement", .before = Nothing,
     .inject =
         [](const std::string& root) {
           AppendsAcrossTheReplacement(root);
           auto fsync = Host().fsync;
           Host().fsync = [fsync](int fd) {
             if (!IsDirectory(fd)) return fsync(fd);
             errno = EIO;
             return -1;
           };
         },
     .status = 75, .section = 1008,
     .data = "new+", .backup = "old+", .temp = kMissing,
     .dataAfterRecovery = "new+", .lastLogLine = kBackingUp, .says = kReplaced},
    {.name = "ReadOnlyMarkRefusedAfterTheReplacement",
     .before = [](const TempTree& tree) -> std::shared_ptr<void> {
       SetDosAttrib(tree.Path(kDataFile), "0x21");
       return nullptr;
     },
     .inject =
         [](const std::string& root) {
           AppendsAcrossTheReplacement(root);
           Host().fsetxattr = [](int, const char*, const void*, size_t, int) {
             errno = EIO;
             return -1;
           };
         },
     .status = 75, .section = 1008,
     .data = "new+", .backup = "old+", .temp = kMissing,
     .dataAfterRecovery = "new+", .lastLogLine = kBackingUp, .says = kReplaced},
    // The disk takes only a part of the carried record: it is taken back,
    // so the data file ends where the copy ended, and the record is named
    // as kept only in the backup.
    {.name = "CarriedRecordCutShort", .before = Nothing,
     .inject =
         [](const std::string& root) {
           AppendsAcrossTheReplacement(root);
           auto write = Host().write;
           Host().write = [write](int fd, const void* buffer, size_t count) {
             if (!PathOfDescriptor(fd).ends_with("/QDR/QUINDARA.DAT")) return write(fd, buffer, count);
             return write(fd, buffer, count > 7 ? count - 7 : 0);
           };
         },
     .status = 61, .section = 1008,
     .data = "new", .backup = "old+", .temp = kMissing,
     .lastLogLine = kBackingUp, .says = kLinesLeftBehind},
    // The verifier holds the data file open where that keeps it from being
    // moved: the old backup is gone already, the data file stays.
    {.name = "FirstRenameRefused", .before = Nothing,
     .inject =
         [](const std::string&) {
           RefuseLinks();
           RefuseRenames(EBUSY);
         },
     .status = 5, .section = 1008,
     .data = "old", .backup = kMissing, .temp = kMissing},
    {.name = "ReplacingRenameRefused", .before = Nothing,
     .inject =
         [](const std::string&) {
           Host().renameOver = [](const char*, const char*) {
             errno = EBUSY;
             return -1;
           };
         },
     .status = 75, .section = 1008,
     .data = "old", .backup = "old", .temp = kMissing},
    {.name = "NoSecondNameOnThisFileSystem", .before = Nothing,
     .inject = [](const std::string&) { RefuseLinks(); },
     .status = 0, .section = 0,
     .data = "new", .backup = "old", .temp = kMissing},
    // Another program puts a file under the data file's name between the
    // renames: both generations wait, the next run stops with its notice.
    {.name = "SecondRenameFindsTheNameTaken", .before = Nothing,
     .inject =
         [](const std::string&) {
           RefuseLinks();
           RefuseSecondRename(EEXIST);
         },
     .status = 58, .section = 1008,
     .data = kMissing, .backup = "old", .temp = "new",
     .dataAfterRecovery = kMissing, .lastLogLine = kBackingUp,
     .says = "; no QUINDARA.DAT stands now: the old data file is QUINDARA.BAK, the new one QUINDARA.TMP"},
    {.name = "DataFileTurnsIntoADirectoryDuringTheCopy", .before = Nothing,
     .inject =
         [](const std::string& root) {
           AfterFirstReadOfTheDataFile([root] {
             const std::string data = root + "/" + kDataFile;
             if (::rename(data.c_str(), (root + ".saved").c_str()) != 0 || ::mkdir(data.c_str(), 0755) != 0) {
               ::_exit(98);
             }
           });
         },
     .status = 70, .section = 1008,
     .data = "<not a file>", .backup = "older", .temp = kMissing,
     .clear =
         [](const TempTree& tree) {
           fs::remove(tree.Path(kDataFile));
           fs::rename(tree.root + ".saved", tree.Path(kDataFile));
         },
     .lastLogLine = kAbandoned70},
    {.name = "DataFileIsADirectory",
     .before = [](const TempTree& tree) -> std::shared_ptr<void> {
       fs::remove(tree.Path(kDataFile));
       tree.MakeDirectory(kDataFile);
       return nullptr;
     },
     .inject = nullptr,
     .status = 1, .section = 0,
     .data = "<not a file>", .backup = "older", .temp = kMissing,
     .dataAfterRecovery = "<not a file>"},
    {.name = "UserFileLockedExclusivelyByTheBbs",
     .before = [](const TempTree& tree) { return Lock(tree, "BBS/USER.BBS", LockKind::FlockExclusive); },
     .inject = nullptr,
     .status = 75, .section = 1004,
     .data = "old", .backup = "older", .temp = kMissing},
    // The user file is only read: a lock that refuses writing leaves it be.
    {.name = "UserFileLockedSharedByTheBbsIsStillRead",
     .before = [](const TempTree& tree) { return Lock(tree, "BBS/USER.BBS", LockKind::FlockShared); },
     .inject = nullptr,
     .status = 0, .section = 0,
     .data = "new", .backup = "old", .temp = kMissing},
    {.name = "UserFileUnderARecordWriteLock",
     .before = [](const TempTree& tree) { return Lock(tree, "BBS/USER.BBS", LockKind::FcntlWrite); },
     .inject = nullptr,
     .status = 75, .section = 1004,
     .data = "old", .backup = "older", .temp = kMissing},
    {.name = "DataFileLockedExclusivelyByTheVerifier",
     .before = [](const TempTree& tree) { return Lock(tree, kDataFile, LockKind::FlockExclusive); },
     .inject = nullptr,
     .status = 70, .section = 1006,
     .data = "old", .backup = "older", .temp = kMissing},
    {.name = "DataFileLockedSharedByTheVerifierIsStillRead",
     .before = [](const TempTree& tree) { return Lock(tree, kDataFile, LockKind::FlockShared); },
     .inject = nullptr,
     .status = 0, .section = 0,
     .data = "new", .backup = "old", .temp = kMissing},
    {.name = "LogHeldExclusivelyByAnotherProgram",
     .before = [](const TempTree& tree) { return Lock(tree, kLogFile, LockKind::FlockExclusive); },
     .inject = nullptr,
     .status = 0, .section = 0,
     .data = "new", .backup = "old", .temp = kMissing,
     .logLost = true},
    {.name = "ReadOnlyOldBackup",
     .before = [](const TempTree& tree) -> std::shared_ptr<void> {
       SetPermissions(tree.Path(kBackupFile), 0444);
       return nullptr;
     },
     .inject = nullptr,
     .status = 75, .section = 1008,
     .data = "old", .backup = "older", .temp = kMissing,
     .clear = [](const TempTree& tree) { SetPermissions(tree.Path(kBackupFile), 0644); },
     .lastLogLine = kAbandoned75},
    {.name = "OldBackupMarkedReadOnlyByDos",
     .before = [](const TempTree& tree) -> std::shared_ptr<void> {
       SetDosAttrib(tree.Path(kBackupFile), "0x21");
       return nullptr;
     },
     .inject = nullptr,
     .status = 75, .section = 1008,
     .data = "old", .backup = "older", .temp = kMissing,
     .clear = [](const TempTree& tree) { SetDosAttrib(tree.Path(kBackupFile), "0x20"); }},
    {.name = "HiddenOldBackup",
     .before = [](const TempTree& tree) -> std::shared_ptr<void> {
       SetDosAttrib(tree.Path(kBackupFile), "0x22");
       return nullptr;
     },
     .inject = nullptr,
     .status = 58, .section = 1008,
     .data = "old", .backup = "older", .temp = kMissing,
     .clear = [](const TempTree& tree) { SetDosAttrib(tree.Path(kBackupFile), "0x20"); },
     .lastLogLine = kAbandoned58},
    // Another program put a file of the copy's name in its place: the trap
    // deletes this run's copy only, never that file.
    {.name = "AnotherFileTakesTheCopysNameAndTheRunFails", .before = Nothing,
     .inject =
         [](const std::string& root) {
           AfterFirstReadOfTheDataFile([root] {
             const std::string copy = root + "/" + kTempFile;
             ::unlink(copy.c_str());
             const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
             if (fd < 0 || ::write(fd, "not this run's\r\n", 16) != 16) ::_exit(98);
             ::close(fd);
           });
           Host().fsync = [](int) {
             errno = ENOSPC;
             return -1;
           };
         },
     .status = 61, .section = 1008,
     .data = "old", .backup = "older", .temp = "not this run's\r\n"},
    {.name = "CopyVanishesBeforeTheReplacement", .before = Nothing,
     .inject = [](const std::string&) { TheCopyVanishesWhenFlushed(); },
     .status = 53, .section = 1008,
     .data = "old", .backup = "old", .temp = kMissing},
    {.name = "CopyVanishesWhenNothingWasDropped", .before = Nothing,
     .inject = [](const std::string&) { TheCopyVanishesWhenClosed(); },
     .status = 53, .section = 1008,
     .data = "old", .backup = "older", .temp = kMissing,
     .dataAfterRecovery = "old", .dropsNothing = true},
    {.name = "DataFileOnADriveThatDoesNotExist",
     .before = [](const TempTree& tree) -> std::shared_ptr<void> {
       WriteConfig(tree, "D", "C", "C");
       return nullptr;
     },
     .inject = nullptr,
     .status = 68, .section = 1006,
     .data = "old", .backup = "older", .temp = kMissing,
     .clear = [](const TempTree& tree) { WriteConfig(tree, "C", "C", "C"); }},
    {.name = "UserFileOnADriveThatDoesNotExist",
     .before = [](const TempTree& tree) -> std::shared_ptr<void> {
       WriteConfig(tree, "C", "E", "C");
       return nullptr;
     },
     .inject = nullptr,
     .status = 68, .section = 1004,
     .data = "old", .backup = "older", .temp = kMissing,
     .clear = [](const TempTree& tree) { WriteConfig(tree, "C", "C", "C"); }},
    {.name = "LogOnADriveThatDoesNotExist",
     .before = [](const TempTree& tree) -> std::
                                            shared_ptr<void> {
                                              WriteConfig(tree, "C", "C", "Q");
                                              return nullptr;
                                            },
     .inject = nullptr,
     .status = 0, .section = 0,
     .data = "new", .backup = "old", .temp = kMissing,
     .logLost = true},
    // Nothing is logged: the log's name is not known yet.
    {.name = "ConfigurationOnADriveThatDoesNotExist", .before = Nothing,
     .inject = nullptr,
     .status = 68, .section = 1002,
     .data = "old", .backup = "older", .temp = kMissing,
     .arguments = {"D:\\QDR"},
     .logLost = true},
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  std::string Expected(const char* what) const {
    const std::string name = what;
    if (name == "old") return bbs.oldData;
    if (name == "new") return bbs.newData;
    if (name == "older") return kOlderBackup;
    if (name == "old+") return bbs.oldData + kAppended + "\r\n";
    if (name == "new+") return bbs.newData + kAppended + "\r\n";
    if (name == "qld") return "q" + bbs.oldData.substr(1);
    return name;
  }

  const ReplacingTree bbs{GetParam().dropsNothing};
};

TEST_P(FaultTest, EndsAsTheRulesSayAndLosesNothing) {
  const FaultCase& c = GetParam();
  TempTree tree;
  bbs.Build(tree);
  const std::string logBefore = ContentAt(tree.root, kLogFile);
  ChildRun run;
  std::map<std::string, std::string> outside;
  {
    const std::shared_ptr<void> held = c.before(tree);
    outside = FilesOutsideTheDataDirectory(tree.root);
    const std::string root = tree.root;
    run = RunPurvekInChild(tree.root, c.arguments, [&c, root] {
      if (c.inject) c.inject(root);
    });
  }
  EXPECT_EQ(run.status, c.status) << run.output;
  if (c.section != 0) {
    EXPECT_NE(run.output.find(ProgramErrorLine(c.status, c.section)), std::string::npos) << run.output;
  } else {
    EXPECT_EQ(run.output.find("Program Error"), std::string::npos) << run.output;
  }
  if (c.says) {
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  } else {
    EXPECT_EQ(run.output.find("QUINDARA.DAT is already the new data file"), std::string::npos) << run.output;
  }
  EXPECT_EQ(ContentAt(tree.root, kDataFile), Expected(c.data));
  EXPECT_EQ(ContentAt(tree.root, kBackupFile), Expected(c.backup));
  if (c.temp) {
    EXPECT_EQ(ContentAt(tree.root, kTempFile), Expected(c.temp));
  }
  const std::string log = ContentAt(tree.root, kLogFile);
  if (c.logLost) {
    EXPECT_EQ(log, logBefore);
  } else {
    // Lines are only ever added to the log.
    EXPECT_EQ(log.substr(0, logBefore.size()), logBefore);
    EXPECT_GT(log.size(), logBefore.size());
  }
  if (c.lastLogLine) {
    const std::string tail = std::string(c.lastLogLine) + "\r\n";
    EXPECT_TRUE(log.ends_with(tail)) << log;
  }
  EXPECT_EQ(FilesOutsideTheDataDirectory(tree.root), outside);

  if (c.clear) c.clear(tree);
  outside = FilesOutsideTheDataDirectory(tree.root);
  const ChildRun next = RunPurvekInChild(tree.root);
  if (std::string(c.dataAfterRecovery) == "<not a file>" || std::string(c.dataAfterRecovery) == kMissing) {
    // Nothing the next run can mend: the sysop has to look.
    EXPECT_EQ(next.status, 1) << next.output;
  } else {
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
  }
  EXPECT_EQ(ContentAt(tree.root, kDataFile), Expected(c.dataAfterRecovery));
  EXPECT_EQ(FilesOutsideTheDataDirectory(tree.root), outside);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

}  // namespace
