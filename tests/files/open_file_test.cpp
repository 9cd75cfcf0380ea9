// Opening files: the order of the checks, the retries after denied access,
// and what each mode makes of each refusal of the host.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "dosnames/dosnames.h"
#include "files/files.h"
#include "files/open_files.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"
#include "support/open_file_probe.h"
#include "support/run_state.h"

namespace {

using OpenTest = FileServicesTest;

constexpr FileMode kModes[] = {FileMode::TextRead, FileMode::TextCreate, FileMode::TextAppend, FileMode::Record};

const char* NameOf(FileMode mode) {
  switch (mode) {
    case FileMode::TextRead: return "TextRead";
    case FileMode::TextCreate: return "TextCreate";
    case FileMode::TextAppend: return "TextAppend";
    case FileMode::Record: return "Record";
  }
  return "?";
}

TEST_F(OpenTest, OrderOfTheChecks) {
  tree.Write("A.TXT", "a\r\n");
  EXPECT_EQ(CodeOf([] { OpenFile("", 256, FileMode::TextRead); }), kBadFileNumber);
  EXPECT_EQ(CodeOf([] { OpenFile("C:\\A.TXT", -1, FileMode::TextRead); }), kBadFileNumber);
  EXPECT_EQ(CodeOf([] { OpenFile("", 1, FileMode::TextRead); }), kBadFileNumber);
  // The path is looked at before the number 0 and before the table.
  EXPECT_EQ(CodeOf([] { OpenFile("C:\\A<.TXT", 0, FileMode::TextRead); }), kBadFileName);
  EXPECT_EQ(CodeOf([] { OpenFile("Q:\\A.TXT", 0, FileMode::TextRead); }), kDeviceUnavailable);
  EXPECT_EQ(CodeOf([] { OpenFile("C:\\*.TXT", 0, FileMode::TextRead); }), kBadFileName);
  EXPECT_EQ(CodeOf([] { OpenFile("C:\\A.TXT", 0, FileMode::TextRead); }), kBadFileNumber);
  OpenFile("C:\\A.TXT", 1, FileMode::TextRead);
  EXPECT_EQ(CodeOf([] { OpenFile("C:\\B.TXT", 1, FileMode::TextCreate); }), kFileAlreadyOpen);
  EXPECT_FALSE(tree.Exists("B.TXT"));
  // A number in use is told before a missing file.
  EXPECT_EQ(CodeOf([] { OpenFile("C:\\MISSING.TXT", 1, FileMode::TextRead); }), kFileAlreadyOpen);
}

TEST_F(OpenTest, AlreadyOpenInThisSystem) {
  tree.Write("A.TXT", "a\r\n");
  struct Case {
    FileMode first, second;
    int code;
  };
  const Case cases[] = {
      {FileMode::TextRead, FileMode::TextRead, 0},      {FileMode::TextRead, FileMode::Record, 0},
      {FileMode::Record, FileMode::Record, 0},          {FileMode::TextRead, FileMode::TextAppend, 55},
      {FileMode::TextCreate, FileMode::TextRead, 55},   {FileMode::TextAppend, FileMode::TextAppend, 55},
      {FileMode::Record, FileMode::TextCreate, 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.first)) + " then " + NameOf(c.second));
    OpenFile("C:\\A.TXT", 1, c.first);
    // Another spelling of the same canonical path.
    EXPECT_EQ(CodeOf([&] { OpenFile("c:/a.txt", 2, c.second); }), c.code);
    CloseAllFiles();
  }
}

TEST_F(OpenTest, MissingFileAndMissingDirectory) {
  for (FileMode mode : kModes) {
    SCOPED_TRACE(NameOf(mode));
    EXPECT_EQ(CodeOf([&] { Open("C:\\NODIR\\X.TXT", mode); }), kPathNotFound);
    // A file where a directory should be is no directory either.
    tree.Write("PLAIN", "x");
    EXPECT_EQ(CodeOf([&] { Open("C:\\PLAIN\\X.TXT", mode); }), kPathNotFound);
    EXPECT_EQ(CodeOf([&] { Open("C:\\BAD*\\X.TXT", mode); }), kPathNotFound);
    const int code = CodeOf([&] { Open("C:\\NEW.TXT", mode); });
    if (mode == FileMode::TextRead) {
      EXPECT_EQ(code, kFileNotFound);
      EXPECT_FALSE(tree.Exists("NEW.TXT"));
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(ReadHostFile(tree.Path("NEW.TXT")), "");
    }
    CloseAllFiles();
    RemoveHostFile(tree.Path("NEW.TXT"));
  }
  // A failed opening leaves the number free.
  EXPECT_EQ(FreeFileNumber(), 1);
}

// Each refusal of the host, by mode. The access retries of TextAppend and
// Record follow denied access only, so a host that denies every access
// gives the same code as one that denies once.
TEST_F(OpenTest, RefusalsByMode) {
  struct Case {
    int error;
    int codes[4];  // TextRead, TextCreate, TextAppend, Record
  };
  const Case cases[] = {
      {ENOTDIR, {76, 76, 76, 76}}, {EMFILE, {67, 67, 67, 67}},    {ENFILE, {67, 67, 67, 67}},
      {EACCES, {75, 75, 75, 75}},  {EPERM, {75, 75, 75, 75}},     {EISDIR, {75, 75, 75, 75}},
      {ETXTBSY, {70, 67, 75, 75}}, {EROFS, {75, 70, 70, 70}},     {EIO, {75, 71, 71, 71}},
      {ENXIO, {75, 71, 71, 71}},   {ENODEV, {75, 71, 71, 71}},    {ENOMEDIUM, {75, 71, 71, 71}},
      {ENAMETOOLONG, {75, 67, 75, 75}}, {EINVAL, {75, 67, 75, 75}},
  };
  tree.Write("F.TXT", "x");
  for (const Case& c : cases) {
    for (int m = 0; m < 4; ++m) {
      SCOPED_TRACE(std::string(NameOf(kModes[m])) + " errno " + std::to_string(c.error));
      FailOpens(c.error);
      EXPECT_EQ(CodeOf([&] { Open("C:\\F.TXT", kModes[m]); }), c.codes[m]);
      ResetHost();
      EXPECT_EQ(FreeFileNumber(), 1);
    }
  }
  EXPECT_EQ(ReadHostFile(tree.Path("F.TXT")), "x");
}

TEST_F(OpenTest, DeniedAccessIsAskedAgainWithLess) {
  tree.Write("USER.BBS", "record");
  tree.Write("BBS.LOG", "old\r\n");
  auto asked = DenyAccess({HostAccess::ReadWrite});
  const int user = Open("C:\\USER.BBS", FileMode::Record);
  EXPECT_EQ(*asked, (std::vector<HostAccess>{HostAccess::ReadWrite, HostAccess::Write}));
  asked->clear();
  // Write only: the last bytes cannot be read, the line goes at the end.
  const int log = Open("C:\\BBS.LOG", FileMode::TextAppend);
  EXPECT_EQ(*asked, (std::vector<HostAccess>{HostAccess::ReadWrite, HostAccess::Write}));
  WriteTextLine(log, "new");
  CloseFile(log);
  EXPECT_EQ(ReadHostFile(tree.Path("BBS.LOG")), "old\r\nnew\r\n");
  CloseFile(user);
  ResetHost();
  asked = DenyAccess({HostAccess::ReadWrite, HostAccess::Write});
  Open("C:\\USER.BBS", FileMode::Record);
  EXPECT_EQ(*asked, (std::vector<HostAccess>{HostAccess::ReadWrite, HostAccess::Write, HostAccess::Read}));
  asked->clear();
  EXPECT_EQ(CodeOf([&] { Open("C:\\BBS.LOG", FileMode::TextAppend); }), kPathAccessError);
  EXPECT_EQ(*asked, (std::vector<HostAccess>{HostAccess::ReadWrite, HostAccess::Write}));
}

TEST_F(OpenTest, ReadOnlyFilesAreKeptReadOnlyBySystemItself) {
  // Through the owner's write bit and through user.DOSATTRIB: root would
  // be let through by the host.
  tree.Write("BITS.DAT", "abc");
  SetPermissions(tree.Path("BITS.DAT"), 0444);
  tree.Write("ATTR.DAT", "abc");
  SetDosAttrib(tree.Path("ATTR.DAT"), "0x21");
  for (const char* path : {"C:\\BITS.DAT", "C:\\ATTR.DAT"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(CodeOf([&] { Open(path, FileMode::TextCreate); }), kPathAccessError);
    EXPECT_EQ(CodeOf([&] { Open(path, FileMode::TextAppend); }), kPathAccessError);
    // A record file falls back to reading.
    const int number = Open(path, FileMode::Record);
    Bytes buffer;
    EXPECT_EQ(ReadBytesAt(number, 0, buffer, 3), 3);
    CloseFile(number);
    const int reading = Open(path, FileMode::TextRead);
    EXPECT_EQ(ReadTextLine(reading), "abc");
    CloseFile(reading);
  }
  EXPECT_EQ(ReadHostFile(tree.Path("BITS.DAT")), "abc");
  EXPECT_EQ(ReadHostFile(tree.Path("ATTR.DAT")), "abc");
}

TEST_F(OpenTest, ADirectoryIsDeniedAccess) {
  tree.MakeDirectory("BBS");
  for (FileMode mode : kModes) {
    SCOPED_TRACE(NameOf(mode));
    EXPECT_EQ(CodeOf([&] { Open("C:\\BBS", mode); }), kPathAccessError);
    EXPECT_EQ(FreeFileNumber(), 1);
  }
}

TEST_F(OpenTest, PermissionBitsDenyAnOrdinaryUser) {
  if (RunningAsRoot()) GTEST_SKIP() << "root is not refused by permission bits";
  tree.Write("SECRET.TXT", "x");
  SetPermissions(tree.Path("SECRET.TXT"), 0);
  for (FileMode mode : kModes) {
    SCOPED_TRACE(NameOf(mode));
    EXPECT_EQ(CodeOf([&] { Open("C:\\SECRET.TXT", mode); }), kPathAccessError);
  }
}

// What each opening makes of a lock another process holds. No retry with
// less access after a conflict: a Record opening fails even when the other
// program refuses only writing. A read-only file (by its permission bits or
// by its DOS attribute) refuses write access as denied before any lock is
// looked at: a creation is denied (75, not the 67 of a conflict), and a
// record opening falls back to reading, where only a lock that refuses
// reading stops it.
TEST_F(OpenTest, LocksHeldByAnotherProcess) {
  struct Case {
    const char* file;  // USER.BBS plain, BITS.BBS read-only bits, ATTR.BBS read-only attribute
    LockKind kind;
    const char* name;
    int codes[4];  // TextRead, TextCreate, TextAppend, Record
  };
  const Case cases[] = {
      {"USER.BBS", LockKind::FlockExclusive, "flock exclusive", {70, 67, 75, 75}},
      {"USER.BBS", LockKind::FlockShared, "flock shared", {0, 67, 75, 75}},
      {"USER.BBS", LockKind::FcntlWrite, "fcntl write", {70, 67, 75, 75}},
      {"USER.BBS", LockKind::FcntlRead, "fcntl read", {0, 67, 75, 75}},
      {"BITS.BBS", LockKind::FlockExclusive, "flock exclusive", {70, 75, 75, 75}},
      {"BITS.BBS", LockKind::FlockShared, "flock shared", {0, 75, 75, 0}},
      {"BITS.BBS", LockKind::FcntlWrite, "fcntl write", {70, 75, 75, 75}},
      {"BITS.BBS", LockKind::FcntlRead, "fcntl read", {0, 75, 75, 0}},
      {"ATTR.BBS", LockKind::FlockExclusive, "flock exclusive", {70, 75, 75, 75}},
      {"ATTR.BBS", LockKind::FlockShared, "flock shared", {0, 75, 75, 0}},
      {"ATTR.BBS", LockKind::FcntlWrite, "fcntl write", {70, 75, 75, 75}},
      {"ATTR.BBS", LockKind::FcntlRead, "fcntl read", {0, 75, 75, 0}},
  };
  for (const char* file : {"USER.BBS", "BITS.BBS", "ATTR.BBS"}) tree.Write(file, "held");
  SetDosAttrib(tree.Path("ATTR.BBS"), "0x01");
  for (const Case& c : cases) {
    // The holder opens the file before it turns read-only: a write lock
    // needs write access.
    SetPermissions(tree.Path("BITS.BBS"), 0644);
    LockHolder holder(tree.Path(c.file), c.kind);
    ASSERT_TRUE(holder.holding) << c.file << ", " << c.name;
    SetPermissions(tree.Path("BITS.BBS"), 0444);
    for (int m = 0; m < 4; ++m) {
      SCOPED_TRACE(std::string(c.file) + ", " + c.name + ", " + NameOf(kModes[m]));
      EXPECT_EQ(CodeOf([&] { Open(std::string("C:\\") + c.file, kModes[m]); }), c.codes[m]);
      CloseAllFiles();
    }
  }
  // No refused opening emptied a file.
  for (const char* file : {"USER.BBS", "BITS.BBS", "ATTR.BBS"}) EXPECT_EQ(ReadHostFile(tree.Path(file)), "held") << file;
}

// A lock test that fails is no sign that nobody holds the file: the opening
// is refused with the code the open's table gives the host's error, and the
// note keeps that error. The file is neither emptied nor removed.
TEST_F(OpenTest, AFailedLockTestRefusesTheOpening) {
  struct Case {
    int error;
    int codes[4];  // TextRead, TextCreate, TextAppend, Record
  };
  const Case cases[] = {
      {EIO, {75, 71, 71, 71}},
      {EBADF, {75, 67, 75, 75}},
  };
  tree.Write("USER.BBS", "held");
  for (const Case& c : cases) {
    Host().lockConflict = [error = c.error](int, bool) {
      errno = error;
      return -1;
    };
    for (int m = 0; m < 4; ++m) {
      SCOPED_TRACE(std::string(strerror(c.error)) + ", " + NameOf(kModes[m]));
      const Failure failure = FailureOf([&] { Open("C:\\USER.BBS", kModes[m]); });
      EXPECT_EQ(failure.code, c.codes[m]);
      EXPECT_EQ(failure.context.hostError, c.error);
      EXPECT_FALSE(IsFileOpen(1));
    }
  }
  ResetHost();
  EXPECT_EQ(ReadHostFile(tree.Path("USER.BBS")), "held");
}

// A symbolic link at the last component is refused by every opening, as
// denied access, whether it points at a file or nowhere: nothing is read,
// written or created where it points. Links among the directories of the
// path are followed.
TEST_F(OpenTest, NoOpeningFollowsALinkAtTheLastComponent) {
  tree.Write("outside/PRECIOUS.TXT", "keep");
  MakeSymlink(tree.Path("outside/PRECIOUS.TXT"), tree.Path("TOFILE.TXT"));
  MakeSymlink(tree.Path("outside/NEW.TXT"), tree.Path("DANGLING.TXT"));
  MakeSymlink(tree.Path("outside"), tree.Path("LINKDIR"));
  for (FileMode mode : kModes) {
    for (const char* link : {"C:\\TOFILE.TXT", "C:\\DANGLING.TXT"}) {
      SCOPED_TRACE(std::string(NameOf(mode)) + " " + link);
      const Failure failure = FailureOf([&] { Open(link, mode); });
      EXPECT_EQ(failure.code, kPathAccessError);
      EXPECT_EQ(failure.context.reason, mode == FileMode::TextCreate ? "an entry of its name is a symbolic link"
                                                                             : "it is a symbolic link");
      EXPECT_EQ(FreeFileNumber(), 1);
    }
    if (mode == FileMode::TextCreate) continue;
    SCOPED_TRACE(NameOf(mode));
    EXPECT_EQ(CodeOf([&] { CloseFile(Open("C:\\LINKDIR\\PRECIOUS.TXT", mode)); }), 0);
  }
  EXPECT_EQ(CodeOf([] { OpenRecordFileToRead("C:\\TOFILE.TXT", 1); }), kPathAccessError);
  EXPECT_EQ(ReadHostFile(tree.Path("outside/PRECIOUS.TXT")), "keep");
  EXPECT_FALSE(tree.Exists("outside/NEW.TXT"));
  EXPECT_TRUE(tree.Exists("TOFILE.TXT"));
  EXPECT_TRUE(tree.Exists("DANGLING.TXT"));
}

// A log is looked at before it is opened for writing: a directory, a pipe
// or a device is refused without ever being opened with write access.
TEST_F(OpenTest, OnlyAPlainFileIsEverOpenedForWriting) {
  tree.MakeDirectory("DIR.LOG");
  ASSERT_EQ(::mkfifo(tree.Path("FIFO.LOG").c_str(), 0666), 0);
  std::vector<std::string> names = {"DIR.LOG", "FIFO.LOG"};
  if (RunningAsRoot()) {
    ASSERT_EQ(::mknod(tree.Path("NULL.LOG").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    names.push_back("NULL.LOG");
  }
  std::vector<std::string> writtenPaths;
  const auto open = Host().open;
  Host().open = [&](const char* path, int flags, mode_t bits) {
    if ((flags & O_ACCMODE) != O_RDONLY) writtenPaths.push_back(path);
    return open(path, flags, bits);
  };
  for (const std::string& name : names) {
    for (FileMode mode : {FileMode::TextAppend, FileMode::Record, FileMode::TextCreate}) {
      SCOPED_TRACE(name + " " + NameOf(mode));
      EXPECT_EQ(CodeOf([&] { Open("C:\\" + name, mode); }), kPathAccessError);
    }
  }
  EXPECT_EQ(writtenPaths, std::vector<std::string>{});
}

// The copy is always a new file: the entries of its name that the search
// does not see (hidden or system, in any letter case) go first when they are
// plain files this run may take; anything else refuses the creation, and
// the entry stays as it was.
TEST_F(OpenTest, TextCreateMakesANewFileOrNone) {
  struct Case {
    const char* name;
    std::function<void(const TempTree&)> plant;
    int code;
  };
  const Case cases[] = {
      {"hidden", [](const TempTree& t) { t.Write("QUINDARA.TMP", "old"); SetDosAttrib(t.Path("QUINDARA.TMP"), "0x02"); }, 0},
      {"system, lower case", [](const TempTree& t) { t.Write("quindara.tmp", "old"); SetDosAttrib(t.Path("quindara.tmp"), "0x04"); }, 0},
      {"two spellings", [](const TempTree& t) { t.Write("quindara.tmp", "old"); t.Write("Quindara.Tmp", "old"); }, 0},
      {"hidden and read-only", [](const TempTree& t) { t.Write("QUINDARA.TMP", "old"); SetDosAttrib(t.Path("QUINDARA.TMP"), "0x03"); }, 75},
      {"a directory", [](const TempTree& t) { t.MakeDirectory("QUINDARA.TMP"); }, 75},
      {"a pipe", [](const TempTree& t) { ASSERT_EQ(::mkfifo(t.Path("quindara.tmp").c_str(), 0666), 0); }, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree fresh;
    ASSERT_TRUE(LoadDriveMap("C=" + fresh.root, nullptr));
    fresh.Write("QUINDARA.DAT", "data");
    c.plant(fresh);
    std::vector<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(fresh.root)) before.push_back(entry.path().filename());
    const int code = CodeOf([&] { OpenFile("C:\\QUINDARA.TMP", 1, FileMode::TextCreate); });
    EXPECT_EQ(code, c.code);
    CloseAllFiles();
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(fresh.root)) after.push_back(entry.path().filename());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    if (c.code == 0) {
      // One new, empty copy beside the data file, in the directory's case.
      EXPECT_EQ(after, (std::vector<std::string>{"QUINDARA.DAT", "QUINDARA.TMP"}));
      EXPECT_EQ(ReadHostFile(fresh.Path("QUINDARA.TMP")), "");
      char value[16];
      EXPECT_LT(::getxattr(fresh.Path("QUINDARA.TMP").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    } else {
      EXPECT_EQ(after, before);
    }
  }
}

// A copy that a process holds open is still removed (the holder keeps only
// what it planted); one that it holds locked is not taken from it.
TEST_F(OpenTest, ALeftOverHeldOpenIsReplacedAndALockedOneRefused) {
  tree.Write("QUINDARA.TMP", "planted");
  SetDosAttrib(tree.Path("QUINDARA.TMP"), "0x02");
  const int held = ::open(tree.Path("QUINDARA.TMP").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  WriteTextLine(number, "the run's copy");
  CloseFile(number);
  char seen[64] = {};
  EXPECT_EQ(::pread(held, seen, sizeof seen - 1, 0), 7);
  EXPECT_STREQ(seen, "planted");
  ::close(held);

  SetDosAttrib(tree.Path("QUINDARA.TMP"), "0x02");
  LockHolder holder(tree.Path("QUINDARA.TMP"), LockKind::FlockShared);
  ASSERT_TRUE(holder.holding);
  EXPECT_EQ(CodeOf([&] { Open("C:\\QUINDARA.TMP", FileMode::TextCreate); }), kTooManyFiles);
  EXPECT_EQ(ReadHostFile(tree.Path("QUINDARA.TMP")), "the run's copy\r\n");
}

// A file the opening created and then could not keep (the lock test, the
// look at its handle) does not stay behind.
TEST_F(OpenTest, ACreatedFileWhoseOpeningFailsIsRemoved) {
  for (FileMode mode : {FileMode::TextCreate, FileMode::TextAppend}) {
    for (const char* fault : {"lock", "failed lock test", "fstat"}) {
      SCOPED_TRACE(std::string(NameOf(mode)) + " " + fault);
      if (std::string(fault) == "lock") {
        Host().lockConflict = [](int, bool) { return 1; };
      } else if (std::string(fault) == "failed lock test") {
        Host().lockConflict = [](int, bool) {
          errno = EIO;
          return -1;
        };
      } else {
        Host().fstat = [](int, FileFacts*) {
          errno = EIO;
          return -1;
        };
      }
      EXPECT_NE(CodeOf([&] { Open("C:\\NEW.TXT", mode); }), 0);
      EXPECT_FALSE(tree.Exists("NEW.TXT"));
      ResetHost();
    }
  }
  // A file that was there is not the opening's to remove.
  tree.Write("OLD.LOG", "old\r\n");
  Host().lockConflict = [](int, bool) { return 1; };
  EXPECT_EQ(CodeOf([&] { Open("C:\\OLD.LOG", FileMode::TextAppend); }), kPathAccessError);
  EXPECT_EQ(ReadHostFile(tree.Path("OLD.LOG")), "old\r\n");
}

// A log that a run as root creates belongs to its directory's owner and
// group; an existing one keeps its own.
TEST_F(OpenTest, ALogCreatedByRootGetsItsDirectorysOwner) {
  if (!RunningAsRoot()) GTEST_SKIP() << "giving a file away needs root";
  tree.MakeDirectory("BBS");
  ASSERT_EQ(::chown(tree.Path("BBS").c_str(), 2000, 4321), 0);
  tree.Write("BBS/OLD.LOG", "old\r\n");
  CloseFile(Open("C:\\BBS\\NEW.LOG", FileMode::TextAppend));
  CloseFile(Open("C:\\BBS\\OLD.LOG", FileMode::TextAppend));
  struct stat created {}, kept {};
  ASSERT_EQ(::stat(tree.Path("BBS/NEW.LOG").c_str(), &created), 0);
  ASSERT_EQ(::stat(tree.Path("BBS/OLD.LOG").c_str(), &kept), 0);
  EXPECT_EQ(created.st_uid, 2000u);
  EXPECT_EQ(created.st_gid, 4321u);
  EXPECT_EQ(kept.st_uid, 0u);
}

// The user file's opening asks for reading alone: a read-only file serves
// without a refused write first, a missing one is not created, and only a
// lock that refuses reading stops it.
TEST_F(OpenTest, TheRecordFileToReadIsNeverOpenedForWriting) {
  tree.Write("USER.BBS", "records");
  SetPermissions(tree.Path("USER.BBS"), 0444);
  auto asked = DenyAccess({});
  OpenRecordFileToRead("C:\\USER.BBS", 1);
  Bytes buffer;
  EXPECT_EQ(ReadBytesAt(1, 0, buffer, 7), 7);
  CloseAllFiles();
  EXPECT_EQ(*asked, std::vector<HostAccess>{HostAccess::Read});
  EXPECT_EQ(CodeOf([] { OpenRecordFileToRead("C:\\NOUSER.BBS", 1); }), kFileNotFound);
  EXPECT_FALSE(tree.Exists("NOUSER.BBS"));
  ResetHost();
  for (LockKind kind : {LockKind::FlockShared, LockKind::FcntlRead, LockKind::FlockExclusive}) {
    SCOPED_TRACE(static_cast<int>(kind));
    SetPermissions(tree.Path("USER.BBS"), 0644);
    LockHolder holder(tree.Path("USER.BBS"), kind);
    ASSERT_TRUE(holder.holding);
    const int code = CodeOf([] { OpenRecordFileToRead("C:\\USER.BBS", 1); });
    EXPECT_EQ(code, kind == LockKind::FlockExclusive ? kPathAccessError : 0);
    CloseAllFiles();
  }
}

TEST_F(OpenTest, CreatedFilesAreForTheOwnerOnlyUntilTheyAdoptTraits) {
  const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  struct stat info {};
  ASSERT_EQ(::stat(tree.Path("QUINDARA.TMP").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  CloseFile(number);
}

TEST_F(OpenTest, TheHookHearsOfEveryOpeningAndClosing) {
  int events = 0;
  RunFiles().eventHook = [&] { ++events; };
  tree.Write("A.TXT", "a");
  const int number = Open("C:\\A.TXT", FileMode::TextRead);
  EXPECT_EQ(events, 1);
  CloseFile(number);
  EXPECT_EQ(events, 2);
  CloseFile(number);  // not open: nothing happens
  EXPECT_EQ(events, 2);
}

}  // namespace

namespace {

// The kernel's views are refused as a device is, in every mode that opens
// an existing file; a disk of any kind (tmpfs, ext4) is not.
TEST_F(OpenTest, AViewOfTheKernelIsNoFile) {
  tree.Write("VIEW.TXT", "x\r\n");
  const struct {
    long magic;
    const char* name;
  } views[] = {{0x9fa0, "proc"},        {0x62656572, "sysfs"},     {0x27e0eb, "cgroup"},
               {0x63677270, "cgroup2"}, {0x64626720, "debugfs"},   {0x74726163, "tracefs"},
               {0x73636673, "securityfs"}, {0x62656570, "configfs"}, {static_cast<long>(0xcafe4a11), "bpf"},
               {0x6165676c, "pstore"},  {static_cast<long>(0xffffffffde5e81e4), "efivarfs"}};
  for (const auto& view : views) {
    SCOPED_TRACE(view.name);
    Host().fileSystemType = [&](int, long* type) {
      *type = view.magic;
      return 0;
    };
    for (const FileMode mode : {FileMode::TextRead, FileMode::TextAppend, FileMode::Record}) {
      const Failure failure = FailureOf([mode] { OpenFile("C:\\VIEW.TXT", 1, mode); });
      EXPECT_EQ(failure.code, kPathAccessError);
      EXPECT_EQ(failure.context.reason, std::string("it is not a plain file but a view of the kernel (") + view.name + ")");
      EXPECT_FALSE(IsFileOpen(1));
    }
  }
  for (const long disk : {0x01021994L, 0xEF53L}) {  // tmpfs, ext4
    Host().fileSystemType = [disk](int, long* type) {
      *type = disk;
      return 0;
    };
    EXPECT_EQ(CodeOf([] { OpenFile("C:\\VIEW.TXT", 1, FileMode::TextRead); }), 0);
    CloseFile(1);
  }
  // The file is as it was: nothing was written to it.
  EXPECT_EQ(ReadHostFile(tree.Path("VIEW.TXT")), "x\r\n");
}

}  // namespace
