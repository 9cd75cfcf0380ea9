// Opening files: the order of the checks, the retries after denied access,
// and what each mode makes of each refusal of the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "files/files.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"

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

TEST_F(OpenTest, LockHeldByAnotherProcess) {
  struct Case {
    LockKind kind;
    const char* name;
    int codes[4];  // TextRead, TextCreate, TextAppend, Record
  };
  // No retry with less access after a conflict: a Record opening fails
  // even when the other program refuses only writing.
  const Case cases[] = {
      {LockKind::FlockExclusive, "flock exclusive", {70, 67, 75, 75}},
      {LockKind::FlockShared, "flock shared", {0, 67, 75, 75}},
      {LockKind::FcntlWrite, "fcntl write", {70, 67, 75, 75}},
      {LockKind::FcntlRead, "fcntl read", {0, 67, 75, 75}},
  };
  tree.Write("USER.BBS", "held");
  for (const Case& c : cases) {
    LockHolder holder(tree.Path("USER.BBS"), c.kind);
    ASSERT_TRUE(holder.holding) << c.name;
    for (int m = 0; m < 4; ++m) {
      SCOPED_TRACE(std::string(c.name) + ", " + NameOf(kModes[m]));
      EXPECT_EQ(CodeOf([&] { Open("C:\\USER.BBS", kModes[m]); }), c.codes[m]);
      CloseAllFiles();
    }
  }
  // The refused TextCreate did not empty the file.
  EXPECT_EQ(ReadHostFile(tree.Path("USER.BBS")), "held");
}

// A read-only file refuses write access as denied before any lock is looked
// at: a creation is denied (75, not the 67 of a conflict), and a record
// opening falls back to reading, where only a lock that refuses reading
// stops it.
TEST_F(OpenTest, ReadOnlyIsDeniedBeforeALockIsLookedAt) {
  struct Case {
    LockKind kind;
    const char* name;
    int codes[4];  // TextRead, TextCreate, TextAppend, Record
  };
  const Case cases[] = {
      {LockKind::FlockExclusive, "flock exclusive", {70, 75, 75, 75}},
      {LockKind::FlockShared, "flock shared", {0, 75, 75, 0}},
      {LockKind::FcntlWrite, "fcntl write", {70, 75, 75, 75}},
      {LockKind::FcntlRead, "fcntl read", {0, 75, 75, 0}},
  };
  tree.Write("BITS.BBS", "held");
  tree.Write("ATTR.BBS", "held");
  SetDosAttrib(tree.Path("ATTR.BBS"), "0x01");
  for (const char* file : {"BITS.BBS", "ATTR.BBS"}) {
    for (const Case& c : cases) {
      // The holder opens the file before it turns read-only: a write lock
      // needs write access.
      SetPermissions(tree.Path("BITS.BBS"), 0644);
      LockHolder holder(tree.Path(file), c.kind);
      ASSERT_TRUE(holder.holding) << c.name;
      SetPermissions(tree.Path("BITS.BBS"), 0444);
      for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(std::string(file) + ", " + c.name + ", " + NameOf(kModes[m]));
        EXPECT_EQ(CodeOf([&] { Open(std::string("C:\\") + file, kModes[m]); }), c.codes[m]);
        CloseAllFiles();
      }
    }
    EXPECT_EQ(ReadHostFile(tree.Path(file)), "held");
  }
}

TEST_F(OpenTest, TextCreateNeverWritesThroughASymbolicLink) {
  tree.Write("outside/PRECIOUS.TXT", "keep");
  MakeSymlink(tree.Path("outside/PRECIOUS.TXT"), tree.Path("QUINDARA.TMP"));
  EXPECT_EQ(CodeOf([&] { Open("C:\\QUINDARA.TMP", FileMode::TextCreate); }), kTooManyFiles);
  EXPECT_EQ(ReadHostFile(tree.Path("outside/PRECIOUS.TXT")), "keep");
  // A dangling link creates nothing where it points.
  MakeSymlink(tree.Path("outside/NEW.TXT"), tree.Path("BBS.LOG"));
  EXPECT_NE(CodeOf([&] { Open("C:\\BBS.LOG", FileMode::TextAppend); }), 0);
  EXPECT_FALSE(tree.Exists("outside/NEW.TXT"));
}

TEST_F(OpenTest, CreatedFilesAreForTheOwnerOnlyUntilTheyAdoptTraits) {
  const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  struct stat info {};
  ASSERT_EQ(Host().stat(tree.Path("QUINDARA.TMP").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  CloseFile(number);
}

TEST_F(OpenTest, TheHookHearsOfEveryOpeningAndClosing) {
  int events = 0;
  SetFileEventHook([&] { ++events; });
  tree.Write("A.TXT", "a");
  const int number = Open("C:\\A.TXT", FileMode::TextRead);
  EXPECT_EQ(events, 1);
  CloseFile(number);
  EXPECT_EQ(events, 2);
  CloseFile(number);  // not open: nothing happens
  EXPECT_EQ(events, 2);
}

}  // namespace
