// The note every file operation leaves for the ends of a failed run: which
// operation, on which file (canonical), and why it was refused, the host's
// errno or the system's own reason.
#include <errno.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/file_faults.h"
#include "support/file_services_fixture.h"

namespace {

using FileNoteTest = FileServicesTest;

std::string ReasonOf(const FileNote& note) {
  if (note.reason) return note.reason;
  return note.hostError ? std::strerror(note.hostError) : "";
}

TEST_F(FileNoteTest, EachRefusalLeavesItsOperationFileAndReason) {
  tree.Write("QDR/QUINDARA.DAT", "data\r\n");
  tree.Write("QDR/QUINDARA.BAK", "old\r\n");
  SetDosAttrib(tree.Path("QDR/QUINDARA.BAK"), "0x21");
  struct Case {
    const char* name;
    std::function<void()> call;
    FileOperation operation;
    const char* dosPath;
    std::string reason;
  };
  const Case cases[] = {
      {"a missing file", [] { OpenFile("c:\\qdr\\gone.dat", 1, FileMode::TextRead); }, FileOperation::Open,
       "C:\\QDR\\GONE.DAT", std::strerror(ENOENT)},
      {"a missing directory", [] { OpenFile("C:\\NONE\\X.DAT", 1, FileMode::TextCreate); }, FileOperation::Open,
       "C:\\NONE\\X.DAT", "a directory of the path does not exist"},
      {"a read-only file deleted", [] { DeleteFiles("C:\\QDR\\QUINDARA.BAK"); }, FileOperation::Delete,
       "C:\\QDR\\QUINDARA.BAK", "it is read-only"},
      {"a read-only file opened for writing", [] { OpenFile("C:\\QDR\\QUINDARA.BAK", 1, FileMode::TextAppend); },
       FileOperation::Open, "C:\\QDR\\QUINDARA.BAK", "it is read-only"},
      {"a rename onto a name that is taken", [] { RenameFile("C:\\QDR\\QUINDARA.DAT", "C:\\QDR\\QUINDARA.BAK"); },
       FileOperation::Rename, "C:\\QDR\\QUINDARA.DAT", "the new name is taken"},
      {"an unmapped drive", [] { SearchDirectory("Q:\\X.DAT"); }, FileOperation::Search, "Q:\\X.DAT",
       "its drive is not mapped (PURVEK_DRIVES)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(CodeOf(c.call), 0);
    const FileNote note = LastFileOperation();
    EXPECT_EQ(note.operation, c.operation);
    EXPECT_EQ(note.dosPath, c.dosPath);
    EXPECT_EQ(ReasonOf(note), c.reason);
    CloseAllFiles();
  }
}

TEST_F(FileNoteTest, AFullDiskAtTheCloseNamesTheFileAndTheHostsError) {
  const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  WriteTextLine(number, "a line");
  FailWritesAfter(0, ENOSPC);
  EXPECT_EQ(CodeOf([&] { CloseFile(number); }), kDiskFull);
  const FileNote note = LastFileOperation();
  EXPECT_EQ(note.operation, FileOperation::Close);
  EXPECT_EQ(note.dosPath, "C:\\QUINDARA.TMP");
  EXPECT_EQ(note.hostError, ENOSPC);
}

// The ends look up the host path of the note's file: that must not replace
// the note they are explaining.
TEST_F(FileNoteTest, LookingUpPathsLeavesTheNoteAsItWas) {
  EXPECT_NE(CodeOf([] { DeleteFiles("C:\\GONE.DAT"); }), 0);
  EXPECT_EQ(HostPathOf("C:\\GONE.DAT"), tree.root + "/GONE.DAT");
  EXPECT_EQ(HostPathOf("Q:\\X.DAT"), "");
  EXPECT_EQ(DosPathOf("c:\\a\\..\\gone.dat"), "C:\\GONE.DAT");
  const FileNote note = LastFileOperation();
  EXPECT_EQ(note.operation, FileOperation::Delete);
  EXPECT_EQ(note.dosPath, "C:\\GONE.DAT");
  EXPECT_STREQ(note.reason, "no such file");
}

// Under a directory that does not exist, the host path is the file's own:
// the first missing directory's host path, then the rest of the DOS path.
TEST_F(FileNoteTest, AHostPlaceUnderAMissingDirectory) {
  tree.Write("BBS/USER.BBS", "x");
  tree.Write("NOTADIR", "a file where a directory should be");
  const struct {
    const char* dosPath;
    std::string hostPath, missingDirectory;
  } cases[] = {
      {"C:\\BBS\\USER.BBS", "/BBS/USER.BBS", ""},
      {"C:\\BBS\\GONE.BBS", "/BBS/GONE.BBS", ""},
      {"C:\\NOUSERS\\USER.BBS", "/NOUSERS/USER.BBS", "/NOUSERS"},
      {"c:\\bbs\\gone\\deep\\user.bbs", "/BBS/GONE/DEEP/USER.BBS", "/BBS/GONE"},
      {"C:\\NOTADIR\\USER.BBS", "/NOTADIR/USER.BBS", "/NOTADIR"},
      {"C:\\GONE\\", "/GONE", "/GONE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dosPath);
    const HostPlace place = HostPlaceOf(c.dosPath);
    EXPECT_EQ(place.hostPath, tree.root + c.hostPath);
    EXPECT_EQ(place.missingDirectory, c.missingDirectory.empty() ? "" : tree.root + c.missingDirectory);
  }
}

}  // namespace
