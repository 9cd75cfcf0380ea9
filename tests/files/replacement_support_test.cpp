// What a safe replacement needs: the identity of a file, the traits a copy
// takes over from the file it replaces, and flushing to the disk.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "base/failure.h"
#include "files/files.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"

namespace {

using TraitsTest = FileServicesTest;

// An identity can be taken from an open number or from a path, and the two must compare equal as
// long as the file is unchanged. That lets a caller keep the one from opening and later ask
// whether the name still leads to the same contents.
TEST_F(TraitsTest, IdentityNoticesAChange) {
  tree.Write("QUINDARA.DAT", "record\r\n");
  const int number = Open("C:\\QUINDARA.DAT", FileMode::TextRead);
  const FileIdentity atOpening = IdentityOfOpenFile(number);
  EXPECT_TRUE(atOpening.known);
  EXPECT_EQ(IdentityOfPath("C:\\QUINDARA.DAT"), atOpening);
  // The verifier appends a record.
  tree.Write("QUINDARA.DAT", "record\r\nanother\r\n");
  EXPECT_FALSE(IdentityOfPath("C:\\QUINDARA.DAT") == atOpening);
  // A missing file or directory is no failure here: the identity comes back with known false. A
  // number that is not open does fail, with kBadFileNumber.
  EXPECT_FALSE(IdentityOfPath("C:\\MISSING.DAT").known);
  EXPECT_FALSE(IdentityOfPath("C:\\NODIR\\MISSING.DAT").known);
  EXPECT_EQ(CodeOf([] { IdentityOfOpenFile(200); }), kBadFileNumber);
}

// The copy starts with normal attributes, writable by its owner and readable
// by no one the data file keeps out, whatever marks the data file carries.
// The bits come from the data file's handle: a name now leading elsewhere
// lends the copy nothing.
TEST_F(TraitsTest, ACopyStartsWritableAndNoWiderThanTheDataFile) {
  // Each expected value is the data file's permission bits plus read and write for the owner,
  // without the special bits: 0444 gives 0644, 0000 gives 0600, and 04755 loses its set-user-ID
  // bit and gives 0755.
  const struct {
    unsigned dataBits, copyBits;
  } cases[] = {{0444, 0644}, {0400, 0600}, {0660, 0660}, {0640, 0640}, {0664, 0664}, {0000, 0600}, {04755, 0755}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataBits);
    tree.Write("QUINDARA.DAT", "data");
    SetDosAttrib(tree.Path("QUINDARA.DAT"), "0x21");
    SetPermissions(tree.Path("QUINDARA.DAT"), 0644);
    const int data = Open("C:\\QUINDARA.DAT", FileMode::TextRead);
    // The row's bits are set only after the open, because 0000 would keep anyone but root from
    // opening the file for reading. The handle stays usable whatever the bits become.
    SetPermissions(tree.Path("QUINDARA.DAT"), c.dataBits);
    // Another file under the data file's name: the handle still decides.
    ASSERT_EQ(::rename(tree.Path("QUINDARA.DAT").c_str(), tree.Path("MOVED.DAT").c_str()), 0);
    tree.Write("QUINDARA.DAT", "planted");
    // No row expects 0666, so bits taken from the name instead of the handle would show in every
    // round.
    SetPermissions(tree.Path("QUINDARA.DAT"), 0666);
    const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
    LimitCopyAccess(number, data);
    CloseAllFiles();
    struct stat copy {};
    ASSERT_EQ(Host().stat(tree.Path("QUINDARA.TMP").c_str(), &copy), 0);
    // The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits in the comparison; with
    // 0777 the 04755 row could not show that the special bit is dropped.
    EXPECT_EQ(copy.st_mode & 07777, c.copyBits);
    char value[64];
    // A negative result means there is no attribute value to read: the 0x21 set on the data file
    // has not reached the copy.
    EXPECT_LT(Host().getxattr(tree.Path("QUINDARA.TMP").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    // So it can be deleted, as a failed run's copy must be.
    EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\QUINDARA.TMP"); }), 0);
    SetPermissions(tree.Path("MOVED.DAT"), 0644);
    RemoveHostFile(tree.Path("MOVED.DAT"));
  }
  // The copy's number is valid here, so the failure comes from the data file's number, 200.
  const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  EXPECT_EQ(CodeOf([&] { LimitCopyAccess(number, 200); }), kBadFileNumber);
}

TEST_F(TraitsTest, CopyTakesOverBitsAttributesAndOwner) {
  for (const char* attributes : {"0x20", "0x21"}) {
    SCOPED_TRACE(attributes);
    tree.Write("QUINDARA.DAT", "data");
    tree.Write("QUINDARA.TMP", "copy");
    SetPermissions(tree.Path("QUINDARA.TMP"), 0600);
    // The attribute is written before the mode becomes 0444, since setting a user attribute needs
    // write permission on the file.
    SetDosAttrib(tree.Path("QUINDARA.DAT"), attributes);
    SetPermissions(tree.Path("QUINDARA.DAT"), 0444);
    int flushed = 0;
    const auto fsync = Host().fsync;
    // The counting call refers to this round's locals, so the real one is put back before they go
    // out of scope and before the next round saves it again.
    Host().fsync = [&](int fd) {
      ++flushed;
      return fsync(fd);
    };
    AdoptFileTraits("C:\\QUINDARA.TMP", "C:\\QUINDARA.DAT");
    Host().fsync = fsync;
    EXPECT_EQ(flushed, 1);
    struct stat copy {}, model {};
    ASSERT_EQ(Host().stat(tree.Path("QUINDARA.TMP").c_str(), &copy), 0);
    ASSERT_EQ(Host().stat(tree.Path("QUINDARA.DAT").c_str(), &model), 0);
    // The bits are taken over exactly, read-only included, whereas LimitCopyAccess leaves the
    // owner able to write.
    EXPECT_EQ(copy.st_mode & 07777, 0444u);
    EXPECT_EQ(copy.st_uid, model.st_uid);
    EXPECT_EQ(copy.st_gid, model.st_gid);
    char value[64];
    const ssize_t length = Host().getxattr(tree.Path("QUINDARA.TMP").c_str(), "user.DOSATTRIB", value, sizeof value);
    // getxattr returns a length and adds no terminating NUL, so the string is built from that
    // length. A failed call counts as length 0 and gives an empty string, which matches neither
    // attribute.
    EXPECT_EQ(std::string(value, length > 0 ? static_cast<std::size_t>(length) : 0), attributes);
    EXPECT_EQ(ReadHostFile(tree.Path("QUINDARA.TMP")), "copy");
    // Both files are 0444 by now; the owner gets write permission back before the next round
    // writes them again.
    SetPermissions(tree.Path("QUINDARA.DAT"), 0644);
    SetPermissions(tree.Path("QUINDARA.TMP"), 0644);
  }
}

TEST_F(TraitsTest, OwnerIsTakenOverWhenTheRunMay) {
  if (!RunningAsRoot()) GTEST_SKIP() << "giving a file to another owner needs root";
  tree.Write("QUINDARA.DAT", "data");
  tree.Write("QUINDARA.TMP", "copy");
  // The data file belongs to the BBS's user, not to the one who runs this.
  const int model = Host().open(tree.Path("QUINDARA.DAT").c_str(), 0, 0);
  ASSERT_GE(model, 0);
  // User and group get different numbers, so mixing them up or taking over only one of them would
  // be noticed.
  ASSERT_EQ(Host().fchown(model, 4321, 8765), 0);
  Host().close(model);
  AdoptFileTraits("C:\\QUINDARA.TMP", "C:\\QUINDARA.DAT");
  struct stat copy {};
  ASSERT_EQ(Host().stat(tree.Path("QUINDARA.TMP").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_uid, 4321u);
  EXPECT_EQ(copy.st_gid, 8765u);
}

// The replaced host calls stay in place and add up from step to step, so the order of the checks
// matters.
TEST_F(TraitsTest, AnOwnerThatCannotBeGivenIsNoFailure) {
  tree.Write("QUINDARA.DAT", "data");
  tree.Write("QUINDARA.TMP", "copy");
  Host().fchown = [](int, uid_t, gid_t) {
    errno = EPERM;
    return -1;
  };
  EXPECT_EQ(CodeOf([] { AdoptFileTraits("C:\\QUINDARA.TMP", "C:\\QUINDARA.DAT"); }), 0);
  EXPECT_EQ(CodeOf([] { AdoptFileTraits("C:\\QUINDARA.TMP", "C:\\MISSING.DAT"); }), kFileNotFound);
  EXPECT_EQ(CodeOf([] { AdoptFileTraits("C:\\MISSING.TMP", "C:\\QUINDARA.DAT"); }), kFileNotFound);
  Host().fsync = [](int) {
    errno = ENOSPC;
    return -1;
  };
  EXPECT_EQ(CodeOf([] { AdoptFileTraits("C:\\QUINDARA.TMP", "C:\\QUINDARA.DAT"); }), kDiskFull);
  Host().fchmod = [](int, mode_t) {
    errno = EIO;
    return -1;
  };
  // fsync still fails with ENOSPC here, yet the result is not kDiskFull: the failure to set the
  // mode is the one reported.
  EXPECT_EQ(CodeOf([] { AdoptFileTraits("C:\\QUINDARA.TMP", "C:\\QUINDARA.DAT"); }), kPathAccessError);
}

TEST_F(TraitsTest, TraitsNeverGoThroughASymbolicLink) {
  tree.Write("QUINDARA.DAT", "data");
  tree.Write("outside/PRECIOUS.TXT", "keep");
  SetPermissions(tree.Path("outside/PRECIOUS.TXT"), 0640);
  SetPermissions(tree.Path("QUINDARA.DAT"), 0444);
  MakeSymlink(tree.Path("outside/PRECIOUS.TXT"), tree.Path("QUINDARA.TMP"));
  // The link stands under the copy's name. Following it would turn the outside file's 0640 into
  // the data file's 0444, so the call has to fail and leave that mode alone.
  EXPECT_EQ(CodeOf([] { AdoptFileTraits("C:\\QUINDARA.TMP", "C:\\QUINDARA.DAT"); }), kPathAccessError);
  struct stat info {};
  ASSERT_EQ(Host().stat(tree.Path("outside/PRECIOUS.TXT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The open-file table's entry goes without its pending output, then the file.
TEST_F(TraitsTest, DiscardingACopy) {
  tree.MakeDirectory("QDR");
  const int number = Open("C:\\QDR\\QUINDARA.TMP", FileMode::TextCreate);
  WriteTextLine(number, "pending");
  auto counts = CountTransfers();
  EXPECT_TRUE(DiscardFile("C:\\QDR\\QUINDARA.TMP"));
  EXPECT_EQ(counts->writes, 0);
  EXPECT_FALSE(IsFileOpen(number));
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP"));
  // Nothing there, or a file the deletion rules keep: false, and it stays.
  EXPECT_FALSE(DiscardFile("C:\\QDR\\QUINDARA.TMP"));
  tree.Write("QDR/QUINDARA.TMP", "read-only");
  SetPermissions(tree.Path("QDR/QUINDARA.TMP"), 0444);
  EXPECT_FALSE(DiscardFile("C:\\QDR\\QUINDARA.TMP"));
  EXPECT_TRUE(tree.Exists("QDR/QUINDARA.TMP"));
  // A pattern and a name with a forbidden character are answered with false as well, not with a
  // Failure, and the pattern does not reach the file it would match.
  EXPECT_FALSE(DiscardFile("C:\\QDR\\*.TMP"));
  EXPECT_FALSE(DiscardFile("C:\\QDR\\QUIN<DARA.TMP"));
  EXPECT_TRUE(tree.Exists("QDR/QUINDARA.TMP"));
}

TEST_F(TraitsTest, FlushingFilesAndDirectories) {
  tree.Write("QDR/QUINDARA.TMP", "copy");
  int flushed = 0;
  auto realFsync = Host().fsync;
  Host().fsync = [&](int fd) {
    ++flushed;
    return realFsync(fd);
  };
  FlushFileToDisk("C:\\QDR\\QUINDARA.TMP");
  // The path names a file in the directory to be flushed, and that file need not exist: no
  // QUINDARA.DAT was written here. Each of the two calls makes one fsync.
  FlushDirectoryOf("C:\\QDR\\QUINDARA.DAT");
  EXPECT_EQ(flushed, 2);
  EXPECT_EQ(CodeOf([] { FlushFileToDisk("C:\\QDR\\MISSING.TMP"); }), kFileNotFound);
  struct Case {
    int error, fileCode, directoryCode;
  };
  // A full disk and an exhausted quota have a code of their own, 61, only when a file is flushed.
  // For a directory all three errors give 75, as EIO does for both.
  for (const Case& c : {Case{ENOSPC, 61, 75}, Case{EDQUOT, 61, 75}, Case{EIO, 75, 75}}) {
    SCOPED_TRACE(c.error);
    Host().fsync = [&](int) {
      errno = c.error;
      return -1;
    };
    EXPECT_EQ(CodeOf([] { FlushFileToDisk("C:\\QDR\\QUINDARA.TMP"); }), c.fileCode);
    EXPECT_EQ(CodeOf([] { FlushDirectoryOf("C:\\QDR\\QUINDARA.TMP"); }), c.directoryCode);
  }
}

}  // namespace
