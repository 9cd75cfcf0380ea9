// What a failing file operation gives its failure: its words, the file
// (canonical, with the host path it mapped to at the failure) and why it was
// refused, the host's errno or the system's own reason.
#include <errno.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "files/operation_words.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"
#include "support/open_file_probe.h"

namespace {

using FailureContextTest = FileServicesTest;

std::string ReasonOf(const FailureContext& context) {
  if (!context.reason.empty()) return context.reason;
  return context.hostError ? std::strerror(context.hostError) : "";
}

TEST_F(FailureContextTest, EachRefusalCarriesItsOperationFileAndReason) {
  tree.Write("QDR/QUINDARA.DAT", "data\r\n");
  tree.Write("QDR/QUINDARA.BAK", "old\r\n");
  SetDosAttrib(tree.Path("QDR/QUINDARA.BAK"), "0x21");
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string_view words;
    const char* dosPath;
    std::string hostPath;  // below the tree; empty: none
    std::string reason;
  };
  const Case cases[] = {
      {"a missing file", [] { OpenFile("c:\\qdr\\gone.dat", 1, FileMode::TextRead); }, kOpenWords,
       "C:\\QDR\\GONE.DAT", "/QDR/GONE.DAT", std::strerror(ENOENT)},
      {"a missing directory", [] { OpenFile("C:\\NONE\\X.DAT", 1, FileMode::TextCreate); }, kCreateWords,
       "C:\\NONE\\X.DAT", "/NONE/X.DAT", "no directory " + tree.Path("NONE")},
      {"a read-only file deleted", [] { DeleteFiles("C:\\QDR\\QUINDARA.BAK"); }, kDeleteWords,
       "C:\\QDR\\QUINDARA.BAK", "/QDR/QUINDARA.BAK", "it is read-only"},
      {"one file of a pattern", [] { DeleteFiles("C:\\QDR\\*.BAK"); }, kDeleteWords, "C:\\QDR\\QUINDARA.BAK",
       "/QDR/QUINDARA.BAK", "it is read-only"},
      {"a read-only file opened for writing", [] { OpenFile("C:\\QDR\\QUINDARA.BAK", 1, FileMode::TextAppend); },
       kOpenWords, "C:\\QDR\\QUINDARA.BAK", "/QDR/QUINDARA.BAK", "it is read-only"},
      {"a rename onto a name that is taken", [] { RenameFile("C:\\QDR\\QUINDARA.DAT", "C:\\QDR\\QUINDARA.BAK"); },
       kRenameWords, "C:\\QDR\\QUINDARA.DAT", "/QDR/QUINDARA.DAT", "the new name is taken"},
      {"an unmapped drive", [] { SearchDirectory("Q:\\X.DAT"); }, kSearchWords, "Q:\\X.DAT", "",
       "its drive is not mapped (PURVEK_DRIVES)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Failure failure = FailureOf(c.call);
    EXPECT_NE(failure.code, 0);
    EXPECT_EQ(failure.context.words, c.words);
    EXPECT_EQ(failure.context.file.dosPath, c.dosPath);
    EXPECT_EQ(failure.context.file.hostPath, c.hostPath.empty() ? "" : tree.root + c.hostPath);
    EXPECT_EQ(ReasonOf(failure.context), c.reason);
    CloseAllFiles();
  }
}

TEST_F(FailureContextTest, ARenameCarriesBothNames) {
  tree.Write("QUINDARA.DAT", "data\r\n");
  const Failure failure = FailureOf([] { RenameFile("C:\\QUINDARA.DAT", "C:\\NONE\\QUINDARA.BAK"); });
  EXPECT_EQ(failure.code, kPathNotFound);
  EXPECT_EQ(failure.context.file.hostPath, tree.Path("QUINDARA.DAT"));
  EXPECT_EQ(failure.context.newName.dosPath, "C:\\NONE\\QUINDARA.BAK");
  EXPECT_EQ(failure.context.newName.missingDirectory, tree.Path("NONE"));
  EXPECT_EQ(failure.context.reason, "a directory of the new name does not exist");
}

// The file's entry is gone when the failure leaves the close: the failure
// still names it.
TEST_F(FailureContextTest, AFullDiskAtTheCloseNamesTheFileAndTheHostsError) {
  const int number = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  WriteTextLine(number, "a line");
  FailWritesAfter(0, ENOSPC);
  const Failure failure = FailureOf([&] { CloseFile(number); });
  EXPECT_EQ(failure.code, kDiskFull);
  EXPECT_EQ(failure.context.words, kCloseWords);
  EXPECT_EQ(failure.context.file.dosPath, "C:\\QUINDARA.TMP");
  EXPECT_EQ(failure.context.file.hostPath, tree.Path("QUINDARA.TMP"));
  EXPECT_EQ(failure.context.hostError, ENOSPC);
}

// An operation made of others keeps the words of the one that failed; the
// first failure of closing every file is the one raised.
TEST_F(FailureContextTest, TheInnermostOperationTellsAndTheFirstCloseCounts) {
  const int first = Open("C:\\FIRST.TMP", FileMode::TextCreate);
  const int second = Open("C:\\SECOND.TMP", FileMode::TextCreate);
  WriteTextLine(first, "a line");
  WriteTextLine(second, "a line");
  FailWritesAfter(0, ENOSPC);
  const Failure failure = FailureOf([] { CloseAllFiles(); });
  EXPECT_EQ(failure.code, kDiskFull);
  EXPECT_EQ(failure.context.words, kCloseWords);
  EXPECT_EQ(failure.context.file.dosPath, "C:\\FIRST.TMP");
  EXPECT_FALSE(IsFileOpen(first));
  EXPECT_FALSE(IsFileOpen(second));
}

// Under a directory that does not exist, the host path is the file's own:
// the first missing directory's host path, then the rest of the DOS path.
TEST_F(FailureContextTest, APlaceUnderAMissingDirectory) {
  tree.Write("BBS/USER.BBS", "x");
  tree.Write("NOTADIR", "a file where a directory should be");
  const struct {
    const char* dosPath;
    std::string canonical, hostPath, missingDirectory;
  } cases[] = {
      {"C:\\BBS\\USER.BBS", "C:\\BBS\\USER.BBS", "/BBS/USER.BBS", ""},
      {"c:\\bbs\\gone.bbs", "C:\\BBS\\GONE.BBS", "/BBS/GONE.BBS", ""},
      {"C:\\NOUSERS\\USER.BBS", "C:\\NOUSERS\\USER.BBS", "/NOUSERS/USER.BBS", "/NOUSERS"},
      {"c:\\bbs\\gone\\deep\\user.bbs", "C:\\BBS\\GONE\\DEEP\\USER.BBS", "/BBS/GONE/DEEP/USER.BBS", "/BBS/GONE"},
      {"C:\\NOTADIR\\USER.BBS", "C:\\NOTADIR\\USER.BBS", "/NOTADIR/USER.BBS", "/NOTADIR"},
      {"C:\\GONE\\", "C:\\GONE\\", "/GONE", "/GONE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dosPath);
    const FailurePlace place = PlaceOfFile(c.dosPath);
    EXPECT_EQ(place.dosPath, c.canonical);
    EXPECT_EQ(place.hostPath, tree.root + c.hostPath);
    EXPECT_EQ(place.missingDirectory, c.missingDirectory.empty() ? "" : tree.root + c.missingDirectory);
  }
  // A path that maps to none keeps its own spelling and has no host path.
  EXPECT_EQ(PlaceOfFile("q:\\x.dat").hostPath, "");
  EXPECT_EQ(DosPathOf("c:\\a\\..\\gone.dat"), "C:\\GONE.DAT");
}

}  // namespace
