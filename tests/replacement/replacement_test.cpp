// What a safe replacement needs: the run lock, the identity of a file, the
// traits a copy takes over from the file it replaces, the second name, the
// rename over, the directory's flush and the second look.
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/failure.h"
#include "files/files.h"
#include "files/operation_words.h"
#include "host/host.h"
#include "replacement/replacement.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"
#include "support/open_file_probe.h"
#include "support/run_state.h"

namespace {

using TraitsTest = FileServicesTest;

TEST_F(TraitsTest, IdentityNoticesAChange) {
  tree.Write("QUINDARA.DAT", "record\r\n");
  const int number = Open("C:\\QUINDARA.DAT", FileMode::TextRead);
  const FileIdentity atOpening = IdentityOfOpenFile(number);
  EXPECT_TRUE(atOpening.known);
  EXPECT_EQ(IdentityOfPath("C:\\QUINDARA.DAT"), atOpening);
  // The verifier appends a record.
  tree.Write("QUINDARA.DAT", "record\r\nanother\r\n");
  EXPECT_FALSE(IdentityOfPath("C:\\QUINDARA.DAT") == atOpening);
  EXPECT_FALSE(IdentityOfPath("C:\\MISSING.DAT").known);
  EXPECT_FALSE(IdentityOfPath("C:\\NODIR\\MISSING.DAT").known);
  EXPECT_EQ(CodeOf([] { IdentityOfOpenFile(200); }), kBadFileNumber);
}

// The copy starts with normal attributes, writable by its owner and readable
// by no one the data file keeps out, whatever marks the data file carries.
// The bits come from the data file's handle: a name now leading elsewhere
// lends the copy nothing.
TEST_F(TraitsTest, ACopyStartsWritableAndNoWiderThanTheDataFile) {
  const struct {
    unsigned dataBits, copyBits;
  } cases[] = {{0444, 0644}, {0400, 0600}, {0660, 0660}, {0640, 0640}, {0664, 0664}, {0000, 0600}, {04755, 0755}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataBits);
    tree.Write("QUINDARA.DAT", "data");
    SetDosAttrib(tree.Path("QUINDARA.DAT"), "0x21");
    SetPermissions(tree.Path("QUINDARA.DAT"), 0644);
    const int data = Open("C:\\QUINDARA.DAT", FileMode::TextRead);
    SetPermissions(tree.Path("QUINDARA.DAT"), c.dataBits);
    // Another file under the data file's name: the handle still decides.
    ASSERT_EQ(::rename(tree.Path("QUINDARA.DAT").c_str(), tree.Path("MOVED.DAT").c_str()), 0);
    tree.Write("QUINDARA.DAT", "planted");
    SetPermissions(tree.Path("QUINDARA.DAT"), 0666);
    const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
    LimitCopyAccess(number, data);
    CloseAllFiles();
    struct stat copy {};
    ASSERT_EQ(::stat(tree.Path("QUINDARA.TMP").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 07777, c.copyBits);
    char value[64];
    EXPECT_LT(Host().getxattr(tree.Path("QUINDARA.TMP").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    // So it can be deleted, as a failed run's copy must be.
    EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\QUINDARA.TMP"); }), 0);
    SetPermissions(tree.Path("MOVED.DAT"), 0644);
    RemoveHostFile(tree.Path("MOVED.DAT"));
  }
  const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  EXPECT_EQ(CodeOf([&] { LimitCopyAccess(number, 200); }), kBadFileNumber);
}

// A read-only data file's mark reaches the copy only in the second step,
// once the copy holds the data file's name: until then the copy stays
// deletable. Set-ID and sticky bits never reach it.
TEST_F(TraitsTest, CopyTakesOverBitsAttributesAndOwnerHandleToHandle) {
  const struct {
    unsigned dataBits;
    const char* attributes;
    unsigned bitsBefore, bitsAfter;
    bool attributesBefore;
  } cases[] = {
      {0644, "0x20", 0644, 0644, true}, {0640, "0x21", 0640, 0640, false}, {0444, "0x20", 0644, 0444, true},
      {0440, "0x23", 0640, 0440, false}, {04755, "0x20", 0755, 0755, true}, {03775, "0x20", 0775, 0775, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataBits);
    tree.Write("QUINDARA.DAT", "data\r\n");
    SetDosAttrib(tree.Path("QUINDARA.DAT"), c.attributes);
    SetPermissions(tree.Path("QUINDARA.DAT"), c.dataBits);
    const int data = Open("C:\\QUINDARA.DAT", FileMode::TextRead);
    const int copy = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
    WriteTextLine(copy, "copy");
    GiveFileTraits(copy, data);
    struct stat info {};
    ASSERT_EQ(::stat(tree.Path("QUINDARA.TMP").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.bitsBefore);
    char value[64];
    ssize_t length = Host().getxattr(tree.Path("QUINDARA.TMP").c_str(), "user.DOSATTRIB", value, sizeof value);
    EXPECT_EQ(length > 0, c.attributesBefore);
    // A crash here leaves a copy the next run can delete.
    EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\QUINDARA.TMP"); }), kFileAlreadyOpen);
    GiveReadOnlyMark(copy, ReadOnlyMarkOf(data));
    ASSERT_EQ(::stat(tree.Path("QUINDARA.TMP").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.bitsAfter);
    length = Host().getxattr(tree.Path("QUINDARA.TMP").c_str(), "user.DOSATTRIB", value, sizeof value);
    EXPECT_EQ(std::string(value, length > 0 ? static_cast<std::size_t>(length) : 0), c.attributes);
    CloseAllFiles();
    EXPECT_EQ(ReadHostFile(tree.Path("QUINDARA.TMP")), "copy\r\n");
    SetPermissions(tree.Path("QUINDARA.DAT"), 0644);
    SetPermissions(tree.Path("QUINDARA.TMP"), 0644);
    RemoveHostFile(tree.Path("QUINDARA.TMP"));
  }
}

// The BBS's group reaches the data file through an ACL entry: the new data
// file must keep it, and must not keep an ACL the data file did not have.
TEST_F(TraitsTest, CopyTakesOverTheAccessAcl) {
  tree.Write("QUINDARA.DAT", "data\r\n");
  const std::string data = tree.Path("QUINDARA.DAT"), copyPath = tree.Path("QUINDARA.TMP");
  if (std::system(("setfacl -m u:4321:rw,g:8765:r '" + data + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "this file system keeps no ACLs";
  }
  auto acl = [](const std::string& path) {
    char value[512];
    const ssize_t length = Host().getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
    return length < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(length));
  };
  int dataNumber = Open("C:\\QUINDARA.DAT", FileMode::TextRead);
  int copy = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  GiveFileTraits(copy, dataNumber);
  EXPECT_EQ(acl(copyPath), acl(data));
  EXPECT_NE(acl(copyPath), "<none>");
  CloseAllFiles();
  RemoveHostFile(copyPath);
  // A data file without an ACL: the one the copy was given goes.
  ASSERT_EQ(std::system(("setfacl -b '" + data + "'").c_str()), 0);
  tree.Write("QUINDARA.TMP", "");
  ASSERT_EQ(std::system(("setfacl -m u:4321:rw '" + copyPath + "'").c_str()), 0);
  dataNumber = Open("C:\\QUINDARA.DAT", FileMode::TextRead);
  copy = Open("C:\\QUINDARA.TMP", FileMode::TextAppend);
  GiveFileTraits(copy, dataNumber);
  EXPECT_EQ(acl(copyPath), "<none>");
}

TEST_F(TraitsTest, OwnerIsTakenOverWhenTheRunMay) {
  if (!RunningAsRoot()) GTEST_SKIP() << "giving a file to another owner needs root";
  tree.Write("QUINDARA.DAT", "data");
  // The data file belongs to the BBS's user, not to the one who runs this.
  const int model = Host().open(tree.Path("QUINDARA.DAT").c_str(), 0, 0);
  ASSERT_GE(model, 0);
  ASSERT_EQ(Host().fchown(model, 4321, 8765), 0);
  Host().close(model);
  const int data = Open("C:\\QUINDARA.DAT", FileMode::TextRead);
  const int copy = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  GiveFileTraits(copy, data);
  struct stat info {};
  ASSERT_EQ(::stat(tree.Path("QUINDARA.TMP").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 8765u);
}

TEST_F(TraitsTest, AnOwnerThatCannotBeGivenIsNoFailure) {
  tree.Write("QUINDARA.DAT", "data");
  const int data = Open("C:\\QUINDARA.DAT", FileMode::TextRead);
  const int copy = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  Host().fchown = [](int, uid_t, gid_t) {
    errno = EPERM;
    return -1;
  };
  EXPECT_EQ(CodeOf([&] { GiveFileTraits(copy, data); }), 0);
  EXPECT_EQ(CodeOf([&] { GiveFileTraits(copy, 200); }), kBadFileNumber);
  Host().fchmod = [](int, mode_t) {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(CodeOf([&] { GiveFileTraits(copy, data); }), kPathAccessError);
}

// The backup as a second name of the data file; where the file system
// allows none, nothing changes and the caller renames instead.
TEST_F(TraitsTest, ASecondNameForTheDataFile) {
  tree.Write("QDR/QUINDARA.DAT", "data");
  EXPECT_TRUE(LinkFile("C:\\QDR\\QUINDARA.DAT", "C:\\QDR\\QUINDARA.BAK"));
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.BAK")), "data");
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), "data");
  // A taken name (a hidden file, a directory) keeps its code.
  EXPECT_EQ(CodeOf([] { LinkFile("C:\\QDR\\QUINDARA.DAT", "C:\\QDR\\QUINDARA.BAK"); }), kFileAlreadyExists);
  EXPECT_EQ(CodeOf([] { LinkFile("C:\\QDR\\MISSING.DAT", "C:\\QDR\\OTHER.BAK"); }), kFileNotFound);
  RemoveHostFile(tree.Path("QDR/QUINDARA.BAK"));
  const struct {
    int error;
    bool refusedOnly;  // no second names here: false, nothing changed
    int code;
  } cases[] = {{EPERM, true, 0},   {EOPNOTSUPP, true, 0}, {EMLINK, true, 0},
               {EACCES, false, 75}, {ENOSPC, false, 61},  {EROFS, false, 75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Host().link = [&c](const char*, const char*) {
      errno = c.error;
      return -1;
    };
    bool linked = true;
    EXPECT_EQ(CodeOf([&] { linked = LinkFile("C:\\QDR\\QUINDARA.DAT", "C:\\QDR\\QUINDARA.BAK"); }), c.code);
    if (c.refusedOnly) {
      EXPECT_FALSE(linked);
    }
    EXPECT_FALSE(tree.Exists("QDR/QUINDARA.BAK"));
  }
}

// The backup's name is only ever given to the data file itself: a link at
// the data file's name is refused, and a name that leads elsewhere by the
// moment it is linked (another program swapped in a link or a file of its
// own) loses the second name again.
TEST_F(TraitsTest, NoSecondNameForALinkOrASwappedFile) {
  tree.Write("outside/VICTIM", "not the BBS's");
  tree.Write("QDR/MOVED.DAT", "data");
  MakeSymlink(tree.Path("outside/VICTIM"), tree.Path("QDR/QUINDARA.DAT"));
  const Failure failure = FailureOf([] { LinkFile("C:\\QDR\\QUINDARA.DAT", "C:\\QDR\\QUINDARA.BAK"); });
  EXPECT_EQ(failure.code, kPathAccessError);
  EXPECT_EQ(failure.context.reason, "it is a symbolic link");
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.BAK"));
  RemoveHostFile(tree.Path("QDR/QUINDARA.DAT"));
  ASSERT_EQ(::rename(tree.Path("QDR/MOVED.DAT").c_str(), tree.Path("QDR/QUINDARA.DAT").c_str()), 0);
  const std::string dat = tree.Path("QDR/QUINDARA.DAT"), moved = tree.Path("QDR/MOVED.DAT"),
                    victim = tree.Path("outside/VICTIM");
  const auto link = Host().link;
  Host().link = [&](const char* from, const char* to) {
    // The swap, between the look at the name and the link.
    if (::rename(dat.c_str(), moved.c_str()) != 0 || ::symlink(victim.c_str(), dat.c_str()) != 0) return -1;
    return link(from, to);
  };
  EXPECT_EQ(CodeOf([] { LinkFile("C:\\QDR\\QUINDARA.DAT", "C:\\QDR\\QUINDARA.BAK"); }), kPathAccessError);
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.BAK"));
  EXPECT_EQ(ReadHostFile(victim), "not the BBS's");
}

TEST_F(TraitsTest, TheCopyReplacesTheDataFileInOneStep) {
  tree.Write("QDR/QUINDARA.DAT", "old");
  tree.Write("QDR/QUINDARA.TMP", "new");
  ReplaceFile("C:\\QDR\\QUINDARA.TMP", "C:\\QDR\\QUINDARA.DAT");
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), "new");
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP"));
  EXPECT_EQ(CodeOf([] { ReplaceFile("C:\\QDR\\QUINDARA.TMP", "C:\\QDR\\QUINDARA.DAT"); }), kFileNotFound);
  tree.MakeDirectory("QDR/QUINDARA.BAK");
  EXPECT_EQ(CodeOf([] { ReplaceFile("C:\\QDR\\QUINDARA.DAT", "C:\\QDR\\QUINDARA.BAK"); }), kFileAlreadyExists);
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), "new");
}

// The trap deletes the file it created, never another of the same name.
TEST_F(TraitsTest, OnlyTheVeryFileIsDiscarded) {
  tree.MakeDirectory("QDR");
  const int copy = Open("C:\\QDR\\QUINDARA.TMP", FileMode::TextCreate);
  const FileIdentity mine = IdentityOfOpenFile(copy);
  // Another run deleted it and made its own.
  RemoveHostFile(tree.Path("QDR/QUINDARA.TMP"));
  tree.Write("QDR/QUINDARA.TMP", "another run's copy");
  EXPECT_FALSE(DiscardOwnFile("C:\\QDR\\QUINDARA.TMP", mine));
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.TMP")), "another run's copy");
  EXPECT_FALSE(DiscardOwnFile("C:\\QDR\\QUINDARA.TMP", FileIdentity{}));
  const int again = Open("C:\\QDR\\QUINDARA.TMP", FileMode::TextCreate);
  WriteTextLine(again, "pending");
  EXPECT_TRUE(DiscardOwnFile("C:\\QDR\\QUINDARA.TMP", IdentityOfOpenFile(again)));
  EXPECT_FALSE(IsFileOpen(again));
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP"));
}

// The name the host gives a user, or its number.
std::string UserNameOf(uid_t user) {
  const passwd* entry = ::getpwuid(user);
  return entry ? entry->pw_name : std::to_string(user);
}

TEST_F(TraitsTest, OneRunAtATimeInADirectory) {
  tree.Write("QDR/QUINDARA.DAT", "data");
  EXPECT_EQ(CodeOf([] { LockDirectoryOf("C:\\QDR\\QUINDARA.DAT"); }), 0);
  // Taken again by the same process: the earlier lock is let go first.
  EXPECT_EQ(CodeOf([] { LockDirectoryOf("C:\\QDR\\QUINDARA.DAT"); }), 0);
  ResetFileServices();
  {
    LockHolder other(tree.Path("QDR"), LockKind::FlockExclusive);
    ASSERT_TRUE(other.holding);
    const Failure failure = FailureOf([] { LockDirectoryOf("C:\\QDR\\QUINDARA.DAT"); });
    EXPECT_EQ(failure.code, kConflictOrProtected);
    // The holder is named; it is no run of this program.
    EXPECT_EQ(failure.context.reason, "process " + std::to_string(other.Pid()) + " of user " + UserNameOf(::geteuid()));
    EXPECT_NE(failure.context.words.find("is locked by {reason}, which is not a run of Purvek/2"), std::string::npos);
    // Another directory is another data file's.
    tree.Write("OTHER/QUINDARA.DAT", "data");
    EXPECT_EQ(CodeOf([] { LockDirectoryOf("C:\\OTHER\\QUINDARA.DAT"); }), 0);
  }
  EXPECT_EQ(CodeOf([] { LockDirectoryOf("C:\\QDR\\QUINDARA.DAT"); }), 0);
  EXPECT_EQ(CodeOf([] { LockDirectoryOf("C:\\NODIR\\QUINDARA.DAT"); }), kPathNotFound);
}

// The files of the locked directory are found once: an entry planted later
// under the exact spelling of a name found in another letter case takes
// nothing from the file found, and the copy's place is the name it was
// created under, in the directory's letter case.
TEST_F(TraitsTest, APlaceKeepsTheEntryItFound) {
  tree.Write("QDR/quindara.dat", "data\r\n");
  const FilePlace data = LockDirectoryOf("C:\\QDR\\QUINDARA.DAT");
  EXPECT_EQ(data.dosPath, "C:\\QDR\\QUINDARA.DAT");
  EXPECT_EQ(data.hostName, "quindara.dat");
  const FileIdentity found = IdentityOfPath(data);
  ASSERT_TRUE(found.known);
  bool oldBackup = true;
  const FilePlace backup = FindPlace("C:\\QDR\\QUINDARA.BAK", &oldBackup);
  EXPECT_FALSE(oldBackup);
  EXPECT_EQ(backup.hostName, "quindara.bak");
  const int copy = Open("C:\\QDR\\QUINDARA.TMP", FileMode::TextCreate);
  const FilePlace copyPlace = PlaceOfOpenFile(copy);
  EXPECT_EQ(copyPlace.hostName, "quindara.tmp");
  const FileIdentity copyIdentity = IdentityOfOpenFile(copy);
  // Planted under the exact spellings once the places were found.
  tree.Write("QDR/QUINDARA.DAT", "planted\r\n");
  tree.Write("QDR/QUINDARA.TMP", "planted\r\n");
  EXPECT_EQ(IdentityOfPath(data), found);
  EXPECT_EQ(CodeOf([&] { CheckOwnerCanBeKept(data); }), 0);
  EXPECT_TRUE(LinkFile(data, backup));
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/quindara.bak")), "data\r\n");
  EXPECT_TRUE(DiscardOwnFile(copyPlace, copyIdentity));
  EXPECT_FALSE(tree.Exists("QDR/quindara.tmp"));
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.TMP")), "planted\r\n");
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), "planted\r\n");
  // A file gone from its place is missing there, whatever stands beside it.
  ::unlink(tree.Path("QDR/quindara.bak").c_str());
  EXPECT_EQ(CodeOf([&] { DeleteFile(backup); }), kFileNotFound);
  EXPECT_EQ(CodeOf([&] { RenameFile(backup, data); }), kFileNotFound);
  EXPECT_FALSE(IdentityOfPath(backup).known);
}

// What another program wrote to the data file after it was read: whole lines
// appended are given back; anything else is a change the run reports.
TEST_F(TraitsTest, LinesWrittenAfterTheReading) {
  const std::string head = "header\r\n[VERIFIED]\r\nV1 record one\r\n";
  const struct {
    const char* name;
    std::string after;         // the file once the other program is done
    const char* laterPart;     // written during the wait for a line's end
    int code;
    std::string appended;
  } cases[] = {
      {"unchanged", head, "", 0, ""},
      {"appended lines", head + "V2 two\r\nV3 three\n", "", 0, "V2 two\r\nV3 three\n"},
      {"a record changed in place", "header\r\n[VERIFIED]\r\nV1 record ONE\r\n", "", 70, ""},
      {"cut short", "header\r\n", "", 70, ""},
      {"a line still being written", head + "V2 tw", "", 70, ""},
      {"a line finished during the wait", head + "V2 tw", "o\r\n", 0, "V2 two\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree.Write("QUINDARA.DAT", head);
    const int data = Open("C:\\QUINDARA.DAT", FileMode::TextRead);
    while (!AtFileEnd(data)) ReadTextLine(data);
    // Rewritten through the same inode, as a program that takes no lock does.
    {
      std::FILE* file = std::fopen(tree.Path("QUINDARA.DAT").c_str(), "r+b");
      ASSERT_NE(file, nullptr);
      std::fwrite(c.after.data(), 1, c.after.size(), file);
      std::fclose(file);
      if (c.after.size() < head.size()) {
        ASSERT_EQ(::truncate(tree.Path("QUINDARA.DAT").c_str(), 8), 0);
      }
    }
    int waits = 0;
    Host().sleep = [&](int) {
      if (++waits == 2 && *c.laterPart) {
        std::FILE* file = std::fopen(tree.Path("QUINDARA.DAT").c_str(), "ab");
        std::fputs(c.laterPart, file);
        std::fclose(file);
      }
    };
    Bytes appended;
    const Failure failure = FailureOf([&] { appended = LinesAppendedSinceRead(data, "C:\\QUINDARA.BAK"); });
    EXPECT_EQ(failure.code, c.code);
    EXPECT_EQ(appended, c.appended);
    if (c.code != 0) {
      EXPECT_EQ(failure.context.words, kLookAgainWords);
      EXPECT_EQ(failure.context.newName.dosPath, "C:\\QUINDARA.BAK");
    }
    ResetHost();
    CloseAllFiles();
  }
}

TEST_F(TraitsTest, FlushingADirectory) {
  tree.Write("QDR/QUINDARA.TMP", "copy");
  int flushed = 0;
  auto realFsync = Host().fsync;
  Host().fsync = [&](int fd) {
    ++flushed;
    return realFsync(fd);
  };
  FlushDirectoryOf("C:\\QDR\\QUINDARA.DAT");
  EXPECT_EQ(flushed, 1);
  for (const int error : {ENOSPC, EDQUOT, EIO}) {
    SCOPED_TRACE(error);
    Host().fsync = [&](int) {
      errno = error;
      return -1;
    };
    EXPECT_EQ(CodeOf([] { FlushDirectoryOf("C:\\QDR\\QUINDARA.TMP"); }), 75);
  }
}

}  // namespace
