// The directory search, deleting and renaming.
#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "dosnames/dosnames.h"
#include "files/files.h"
#include "files/open_files.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"
#include "support/open_file_probe.h"

namespace {

using SearchTest = FileServicesTest;
using DeleteTest = FileServicesTest;
using RenameTest = FileServicesTest;

// Checks the directory search, deleting, discarding and renaming on a scratch tree reached through
// DOS paths. The tests put files, attributes and links on the host side, call the service with a
// DOS name, and then look at the host again, so that a refusal is also shown to have changed
// nothing. Failures are caught by CodeOf and FailureOf and compared by code. Where the host itself
// has to refuse, a function of Host() is replaced before the call.
TEST_F(SearchTest, FindsPlainFilesOnly) {
  tree.Write("BBS/USER.BBS", "u");
  tree.Write("BBS/HIDDEN.DAT", "h");
  // Bit 0x2 is what hides the file, as HIDE.TMP in the deletion test shows with that bit alone.
  // The 0x20 beside it does not matter: READONLY.DAT has it too and is found.
  SetDosAttrib(tree.Path("BBS/HIDDEN.DAT"), "0x22");
  tree.Write("BBS/SYSTEM.DAT", "s");
  SetDosAttrib(tree.Path("BBS/SYSTEM.DAT"), "0x4");
  tree.Write("BBS/READONLY.DAT", "r");
  SetDosAttrib(tree.Path("BBS/READONLY.DAT"), "0x21");
  tree.MakeDirectory("BBS/SUB");
  tree.Write("ROOT.TXT", "r");
  struct Case {
    const char* pattern;
    const char* found;
  };
  // An empty result means nothing was found, which covers a missing folder, a folder's own name
  // and a wildcard in the folder part. A path ending in a backslash searches like *.*, and an
  // empty one or a bare "C:" searches the current directory, here the root. Of several matches the
  // first by name is expected, READONLY.DAT before USER.BBS.
  const Case cases[] = {
      {"C:\\BBS\\USER.BBS", "USER.BBS"}, {"c:\\bbs\\user.bbs", "USER.BBS"},
      {"C:\\BBS\\HIDDEN.DAT", ""},       {"C:\\BBS\\SYSTEM.DAT", ""},
      {"C:\\BBS\\READONLY.DAT", "READONLY.DAT"},
      {"C:\\BBS\\SUB", ""},              {"C:\\BBS", ""},
      {"C:\\BBS\\", "READONLY.DAT"},     {"C:\\BBS\\*.*", "READONLY.DAT"},
      {"C:\\BBS\\*.BBS", "USER.BBS"},    {"C:\\BBS\\USER.*", "USER.BBS"},
      {"C:\\BBS\\U?ER.BBS", "USER.BBS"}, {"C:\\BBS\\*.TMP", ""},
      {"C:\\BBS\\MISSING.DAT", ""},      {"C:\\NODIR\\USER.BBS", ""},
      {"C:\\NODIR\\", ""},               {"C:\\B*\\USER.BBS", ""},
      {"", "ROOT.TXT"},                  {"C:", "ROOT.TXT"},
      // A doubled separator (a QDR set to "C:\BBS\") names the same file.
      {"C:\\BBS\\\\USER.BBS", "USER.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(SearchDirectory(c.pattern), c.found);
  }
  // A name that cannot be valid and a drive that is not mapped are failures, not an empty result.
  EXPECT_EQ(CodeOf([] { SearchDirectory("C:\\BBS\\A<B"); }), kBadFileName);
  EXPECT_EQ(CodeOf([] { SearchDirectory("X:\\USER.BBS"); }), kDeviceUnavailable);
}

TEST_F(SearchTest, WildcardsWithAndWithoutExtension) {
  tree.Write("QUINDARA", "");
  tree.Write("QUINDARA.DAT", "");
  tree.Write("OTHER.TMP", "");
  EXPECT_EQ(SearchDirectory("C:\\*.*"), "OTHER.TMP");
  // The pattern's extension also matches a name that has none, and QUINDARA comes before
  // QUINDARA.DAT.
  EXPECT_EQ(SearchDirectory("C:\\QUINDARA.*"), "QUINDARA");
  EXPECT_EQ(SearchDirectory("C:\\Q*.DAT"), "QUINDARA.DAT");
  EXPECT_EQ(SearchDirectory("C:\\*.T?P"), "OTHER.TMP");
  // An extension is matched to its end, so TM does not find TMP.
  EXPECT_EQ(SearchDirectory("C:\\*.TM"), "");
}

TEST_F(DeleteTest, DeletesEveryMatchingPlainFile) {
  tree.Write("BBS/A.TMP", "");
  tree.Write("BBS/b.tmp", "");
  tree.Write("BBS/KEEP.DAT", "");
  tree.Write("BBS/HIDE.TMP", "");
  SetDosAttrib(tree.Path("BBS/HIDE.TMP"), "0x2");
  int events = 0;
  // Counts one event for each file deleted: A.TMP and b.tmp make 2, and the hidden HIDE.TMP adds
  // none.
  RunFiles().eventHook = [&] { ++events; };
  DeleteFiles("C:\\BBS\\*.TMP");
  EXPECT_EQ(events, 2);
  EXPECT_FALSE(tree.Exists("BBS/A.TMP"));
  EXPECT_FALSE(tree.Exists("BBS/b.tmp"));
  EXPECT_TRUE(tree.Exists("BBS/KEEP.DAT"));
  EXPECT_TRUE(tree.Exists("BBS/HIDE.TMP"));
  // HIDE.TMP is still there, but a hidden file does not count as a match, so the pattern now finds
  // nothing.
  EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\BBS\\*.TMP"); }), kFileNotFound);
  EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\BBS\\MISSING.DAT"); }), kFileNotFound);
  EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\NODIR\\X.DAT"); }), kFileNotFound);
  EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\BBS\\X|.DAT"); }), kBadFileName);
}

TEST_F(DeleteTest, RefusesReadOnlyAndOpenFiles) {
  tree.Write("RO1.BAK", "");
  SetDosAttrib(tree.Path("RO1.BAK"), "0x01");
  tree.Write("RO2.BAK", "");
  // The host would unlink a file of mode 0444 in a writable directory, so the refusal has to come
  // from a check made before the unlink.
  SetPermissions(tree.Path("RO2.BAK"), 0444);
  tree.Write("OPEN.DAT", "");
  EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\RO1.BAK"); }), kPathAccessError);
  EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\RO2.BAK"); }), kPathAccessError);
  EXPECT_TRUE(tree.Exists("RO1.BAK"));
  EXPECT_TRUE(tree.Exists("RO2.BAK"));
  // Likewise for an open file: a POSIX host lets its name go, so the open-file table has to stop
  // the deletion.
  Open("C:\\OPEN.DAT", FileMode::TextRead);
  EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\OPEN.DAT"); }), kFileAlreadyOpen);
  EXPECT_TRUE(tree.Exists("OPEN.DAT"));
}

// The search finds a file through a link to it; deleting and renaming then
// refuse the link as denied access, and neither the link nor the file it
// points at changes. A dangling link is not found at all.
TEST_F(DeleteTest, ALinkIsFoundButNeitherDeletedNorRenamed) {
  tree.Write("outside/PRECIOUS.TXT", "keep");
  MakeSymlink(tree.Path("outside/PRECIOUS.TXT"), tree.Path("QUINDARA.BAK"));
  MakeSymlink(tree.Path("outside/NONE.TXT"), tree.Path("DANGLING.BAK"));
  EXPECT_EQ(SearchDirectory("C:\\QUINDARA.BAK"), "QUINDARA.BAK");
  EXPECT_EQ(SearchDirectory("C:\\DANGLING.BAK"), "");
  const Failure deleted = FailureOf([] { DeleteFiles("C:\\QUINDARA.BAK"); });
  EXPECT_EQ(deleted.code, kPathAccessError);
  EXPECT_EQ(deleted.context.reason, "it is a symbolic link");
  EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\*.BAK"); }), kPathAccessError);
  const Failure renamed = FailureOf([] { RenameFile("C:\\QUINDARA.BAK", "C:\\OTHER.BAK"); });
  // The same link gives another code here than in deleting; the reason text is what the two share.
  EXPECT_EQ(renamed.code, kFileAlreadyExists);
  EXPECT_EQ(renamed.context.reason, "it is a symbolic link");
  // Renaming refuses even the dangling link that the search does not find, so it must look at the
  // link itself and not at its target.
  EXPECT_EQ(CodeOf([] { RenameFile("C:\\DANGLING.BAK", "C:\\OTHER.BAK"); }), kFileAlreadyExists);
  EXPECT_FALSE(DiscardFile("C:\\QUINDARA.BAK"));
  EXPECT_TRUE(tree.Exists("QUINDARA.BAK"));
  EXPECT_TRUE(tree.Exists("DANGLING.BAK"));
  EXPECT_FALSE(tree.Exists("OTHER.BAK"));
  EXPECT_EQ(ReadHostFile(tree.Path("outside/PRECIOUS.TXT")), "keep");
}

// The open-file table's entry goes without its pending output, then the file.
TEST_F(DeleteTest, DiscardingACopy) {
  tree.MakeDirectory("QDR");
  const int number = Open("C:\\QDR\\QUINDARA.TMP", FileMode::TextCreate);
  WriteTextLine(number, "pending");
  // Counting starts while the line is still pending, so a flush on the way out would show as a
  // write.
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
  EXPECT_FALSE(DiscardFile("C:\\QDR\\*.TMP"));
  // DeleteFiles ends with a failure for a name like this; DiscardFile answers false.
  EXPECT_FALSE(DiscardFile("C:\\QDR\\QUIN<DARA.TMP"));
  EXPECT_TRUE(tree.Exists("QDR/QUINDARA.TMP"));
}

TEST_F(DeleteTest, HostRefusals) {
  tree.Write("A.DAT", "");
  struct Case {
    int error, code;
  };
  // Refusals of permission and a read-only file system give 75, the other two 53.
  for (const Case& c : {Case{EACCES, 75}, Case{EPERM, 75}, Case{EROFS, 75}, Case{EBUSY, 53}, Case{EIO, 53}}) {
    SCOPED_TRACE(c.error);
    // Nothing is really deleted, so A.DAT is there again for the next error.
    Host().unlink = [&](const char*) {
      errno = c.error;
      return -1;
    };
    EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\A.DAT"); }), c.code);
  }
}

TEST_F(RenameTest, RenamesWithinADrive) {
  tree.Write("QDR/quindara.dat", "data");
  tree.Write("QDR/quindara.tmp", "copy");
  tree.MakeDirectory("OLD");
  int events = 0;
  RunFiles().eventHook = [&] { ++events; };
  // The order matters: a rename does not replace an existing file, so QUINDARA.DAT must move away
  // before the copy can take its name.
  RenameFile("C:\\QDR\\QUINDARA.DAT", "C:\\QDR\\QUINDARA.BAK");
  RenameFile("C:\\QDR\\QUINDARA.TMP", "C:\\QDR\\QUINDARA.DAT");
  EXPECT_EQ(events, 2);
  // The host name stays in the lower case of the renamed file, although the call spells it in
  // capitals.
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/quindara.bak")), "data");
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/quindara.dat")), "copy");
  EXPECT_FALSE(tree.Exists("QDR/quindara.tmp"));
  RenameFile("C:\\QDR\\QUINDARA.BAK", "C:\\OLD\\SAVED.BAK");
  EXPECT_EQ(ReadHostFile(tree.Path("OLD/SAVED.BAK")), "data");
}

TEST_F(RenameTest, Refusals) {
  tree.Write("A.DAT", "a");
  tree.Write("b.dat", "b");
  std::string message;
  // Both letters lead to the same directory, so a host rename from C: to D: would work; the 74
  // below has to come from comparing the drives.
  ASSERT_TRUE(LoadDriveMap("C=" + tree.root + ";D=" + tree.root, &message));
  struct Case {
    const char* from;
    const char* to;
    int code;
  };
  // A missing file gives 53 and a missing folder 76 on either side, while wildcards and bad
  // characters give 64 and an unmapped drive 68.
  const Case cases[] = {
      {"C:\\A.DAT", "C:\\B.DAT", 58},  // exists, in another case
      {"C:\\A.DAT", "C:\\A.DAT", 58},
      {"C:\\A.DAT", "D:\\C.DAT", 74},  // two letters, one host file system
      {"C:\\NONE.DAT", "C:\\C.DAT", 53},
      {"C:\\NODIR\\A.DAT", "C:\\C.DAT", 76},
      {"C:\\A.DAT", "C:\\NODIR\\C.DAT", 76},
      {"C:\\*.DAT", "C:\\C.DAT", 64},
      {"C:\\A.DAT", "C:\\C.*", 64},
      {"C:\\A.DAT", "C:\\C<.DAT", 64},
      {"Q:\\A.DAT", "C:\\C.DAT", 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(CodeOf([&] { RenameFile(c.from, c.to); }), c.code);
  }
  EXPECT_EQ(ReadHostFile(tree.Path("A.DAT")), "a");
  EXPECT_EQ(ReadHostFile(tree.Path("b.dat")), "b");
}

TEST_F(RenameTest, HostRefusals) {
  tree.Write("A.DAT", "a");
  struct Case {
    int error, code;
  };
  // Both names are good and B.DAT does not exist, so the code comes from the host's error alone.
  // EACCES and EPERM give 58 here, not the 75 of deleting; errors without a meaning of their own
  // end as 5.
  const Case cases[] = {{EEXIST, 58}, {EACCES, 58}, {EPERM, 58}, {EXDEV, 74},
                        {ENOENT, 53}, {ENOTDIR, 76}, {EBUSY, 5},  {EROFS, 5}, {EIO, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RefuseRenames(c.error);
    EXPECT_EQ(CodeOf([] { RenameFile("C:\\A.DAT", "C:\\B.DAT"); }), c.code);
  }
}

TEST_F(RenameTest, NeverReplacesEvenWhenTheHostWould) {
  tree.Write("A.DAT", "a");
  tree.Write("B.DAT", "b");
  // Even when the lookup misses the target (it appears meanwhile), the
  // host's rename refuses to replace it.
  auto realLstat = Host().lstat;
  Host().lstat = [&](const char* path, FileFacts* info) {
    if (std::string(path) == tree.Path("B.DAT")) {
      errno = ENOENT;
      return -1;
    }
    return realLstat(path, info);
  };
  // An empty listing hides B.DAT from a lookup by directory as well, which could otherwise find it
  // as it finds b.dat for B.DAT.
  Host().listDirectory = [](const char*, std::vector<std::string>* names) {
    names->clear();
    return 0;
  };
  EXPECT_EQ(CodeOf([] { RenameFile("C:\\A.DAT", "C:\\B.DAT"); }), kFileAlreadyExists);
  // A plain POSIX rename would have put "a" here.
  EXPECT_EQ(ReadHostFile(tree.Path("B.DAT")), "b");
}

}  // namespace
