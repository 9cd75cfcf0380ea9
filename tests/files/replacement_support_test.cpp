// What a safe replacement needs: the identity of a file, the traits a copy
// takes over from the file it replaces, and flushing to the disk.
#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "files/files.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"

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

TEST_F(TraitsTest, CopyTakesOverBitsAttributesAndOwner) {
  tree.Write("QUINDARA.DAT", "data");
  SetPermissions(tree.Path("QUINDARA.DAT"), 0664);
  SetDosAttrib(tree.Path("QUINDARA.DAT"), "0x20");
  const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  AdoptFileTraits(number, "C:\\QUINDARA.DAT");
  CloseFile(number);
  struct stat copy {}, model {};
  ASSERT_EQ(Host().stat(tree.Path("QUINDARA.TMP").c_str(), &copy), 0);
  ASSERT_EQ(Host().stat(tree.Path("QUINDARA.DAT").c_str(), &model), 0);
  EXPECT_EQ(copy.st_mode & 07777, 0664u);
  EXPECT_EQ(copy.st_uid, model.st_uid);
  EXPECT_EQ(copy.st_gid, model.st_gid);
  char value[64];
  const ssize_t length = Host().getxattr(tree.Path("QUINDARA.TMP").c_str(), "user.DOSATTRIB", value, sizeof value);
  EXPECT_EQ(std::string(value, length > 0 ? static_cast<std::size_t>(length) : 0), "0x20");
}

TEST_F(TraitsTest, OwnerIsTakenOverWhenTheRunMay) {
  if (!RunningAsRoot()) GTEST_SKIP() << "giving a file to another owner needs root";
  tree.Write("QUINDARA.DAT", "data");
  // The data file belongs to the BBS's user, not to the one who runs this.
  const int model = Host().open(tree.Path("QUINDARA.DAT").c_str(), 0, 0);
  ASSERT_GE(model, 0);
  ASSERT_EQ(Host().fchown(model, 4321, 8765), 0);
  Host().close(model);
  const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  AdoptFileTraits(number, "C:\\QUINDARA.DAT");
  CloseFile(number);
  struct stat copy {};
  ASSERT_EQ(Host().stat(tree.Path("QUINDARA.TMP").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_uid, 4321u);
  EXPECT_EQ(copy.st_gid, 8765u);
}

TEST_F(TraitsTest, AnOwnerThatCannotBeGivenIsNoFailure) {
  tree.Write("QUINDARA.DAT", "data");
  Host().fchown = [](int, uid_t, gid_t) {
    errno = EPERM;
    return -1;
  };
  const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  EXPECT_EQ(CodeOf([&] { AdoptFileTraits(number, "C:\\QUINDARA.DAT"); }), 0);
  Host().fchmod = [](int, mode_t) {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(CodeOf([&] { AdoptFileTraits(number, "C:\\QUINDARA.DAT"); }), kPathAccessError);
  EXPECT_EQ(CodeOf([&] { AdoptFileTraits(number, "C:\\MISSING.DAT"); }), kFileNotFound);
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
  FlushDirectoryOf("C:\\QDR\\QUINDARA.DAT");
  EXPECT_EQ(flushed, 2);
  EXPECT_EQ(CodeOf([] { FlushFileToDisk("C:\\QDR\\MISSING.TMP"); }), kFileNotFound);
  struct Case {
    int error, fileCode, directoryCode;
  };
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
