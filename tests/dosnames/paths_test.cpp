// Canonical paths, the drive mapping and the current drive and directory.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/failure.h"
#include "dosnames/dosnames.h"
#include "files/files.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"
#include "support/run_state.h"

namespace {

using PathsTest = FileServicesTest;

struct PathCase {
  const char* path;
  const char* canonical;  // null: refused with `code`
  int code;
};

TEST_F(PathsTest, CanonicalFormsAndRefusals) {
  // C: is the tree, the current directory is its root; D: is not mapped.
  const PathCase cases[] = {
      {"c:\\bbs\\user.bbs", "C:\\BBS\\USER.BBS", 0},
      {"NOTES.TEXT", "C:\\NOTES.TEX", 0},
      {"ABCDEFGHIJ", "C:\\ABCDEFGH.IJ", 0},
      {"LONGFILENAME.TXT", nullptr, 64},
      {"c:quindara.dat", "C:\\QUINDARA.DAT", 0},
      {"\\BBS\\", "C:\\BBS\\", 0},
      {"", "C:\\", 0},
      {"C:", "C:\\", 0},
      {"C:/bbs/log.txt", "C:/BBS/LOG.TXT", 0},
      {"C:\\BBS\\.\\X.DAT", "C:\\BBS\\X.DAT", 0},
      {"C:\\BBS\\..\\X.DAT", "C:\\X.DAT", 0},
      {"C:\\BBS\\.", "C:\\BBS", 0},
      {"C:\\BBS\\..", "C:\\", 0},
      {"C:\\..", nullptr, 64},
      {"..\\X", nullptr, 64},
      {"A.B.C", nullptr, 64},
      {"a b.c", "C:\\A B.C", 0},
      {"*.TMP", "C:\\*.TMP", 0},
      {"QUIN*.?", "C:\\QUIN*.?", 0},
      {"NAME.EXTENSION", "C:\\NAME.EXT", 0},
      {"\xe9t\xe9.dat", "C:\\\xe9T\xe9.DAT", 0},
      {"BAD<NAME", nullptr, 64},
      {"BAD\"NAME", nullptr, 64},
      {"A+B", nullptr, 64},
      {"A,B", nullptr, 64},
      {"C:\\A:B", nullptr, 64},
      {"A;B", nullptr, 64},
      {"A=B", nullptr, 64},
      {"A>B", nullptr, 64},
      {"A[B", nullptr, 64},
      {"A]B", nullptr, 64},
      {"A|B", nullptr, 64},
      {"TAB\tNAME", nullptr, 64},
      {"D:\\X", nullptr, 68},
      {"1:\\X", nullptr, 68},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.canonical) {
      EXPECT_EQ(CanonicalPath(c.path), c.canonical);
    } else {
      EXPECT_EQ(CodeOf([&] { CanonicalPath(c.path); }), c.code);
    }
  }
}

TEST_F(PathsTest, LongestPathIs129Characters) {
  std::string directories = "C:";
  for (int i = 0; i < 13; ++i) directories += "\\ABCDEFGH";
  const std::string longest = directories + "\\ABCDE.FGH";
  ASSERT_EQ(longest.size(), 129u);
  EXPECT_EQ(CanonicalPath(longest), longest);
  EXPECT_EQ(CodeOf([&] { CanonicalPath(directories + "\\ABCDEF.GHI"); }), kBadFileName);
  // What counts is the result: ".." can bring a long path back in.
  EXPECT_EQ(CanonicalPath(directories + "\\ABCDEFGH\\..\\ABCDE.FGH"), longest);
}

TEST_F(PathsTest, DriveThatDoesNotAnswerIsRefused) {
  std::string message;
  ASSERT_TRUE(LoadDriveMap("C=" + tree.root + ";E=" + tree.Path("missing"), &message)) << message;
  // The reason names the directory.
  const Failure failure = FailureOf([] { CanonicalPath("E:\\X"); });
  EXPECT_EQ(failure.code, kDeviceUnavailable);
  EXPECT_EQ(failure.context.reason, "its drive's host directory " + tree.Path("missing") + " does not exist");
  tree.MakeDirectory("missing");
  EXPECT_EQ(CanonicalPath("e:\\x"), "E:\\X");
  // A drive whose file system does not answer statvfs, in the next run
  // (a drive that answered is not asked again within one run).
  Host().statvfs = [](const char*) {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(CanonicalPath("E:\\X"), "E:\\X");
  ResetFileServices();
  EXPECT_EQ(CodeOf([] { CanonicalPath("E:\\X"); }), kDeviceUnavailable);
}

// What is wrong with a drive's host directory, in plain words; never "does
// not answer" without the host's reason.
TEST_F(PathsTest, ADriveThatDoesNotAnswerIsSaidPlainly) {
  tree.Write("plain-file", "x");
  tree.MakeDirectory("dir");
  struct Case {
    const char* name;
    std::string drive;               // E:'s host directory
    std::function<void()> fault;     // a host entry changed for the case
    std::string words;               // after "its drive's host directory <drive>"
  };
  const Case cases[] = {
      {"missing", tree.Path("missing"), nullptr, " does not exist"},
      {"below a file", tree.Path("plain-file/below"), nullptr, " does not exist"},
      {"a file", tree.Path("plain-file"), nullptr, " is not a directory"},
      {"not to be searched", tree.Path("dir"),
       [] {
         Host().maySearch = [](const char*) {
           errno = EACCES;
           return -1;
         };
       },
       " may not be entered"},
      {"a parent not to be searched", tree.Path("dir"),
       [] {
         Host().stat = [](const char*, FileFacts*) {
           errno = EACCES;
           return -1;
         };
       },
       " may not be entered"},
      {"a file system that does not answer", tree.Path("dir"),
       [] {
         Host().statvfs = [](const char*) {
           errno = ENOTCONN;
           return -1;
         };
       },
       " does not answer: Transport endpoint is not connected"},
      // "E=/srv/bbs D=/mnt": a blank where a ";" belongs.
      {"two entries with a blank between", tree.Path("dir") + " D=/mnt", nullptr,
       " does not exist; PURVEK_DRIVES separates its entries with \";\" (C=/srv/bbs;D=/mnt/files), not with "
       "blanks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    ASSERT_TRUE(LoadDriveMap("C=" + tree.root + ";E=" + c.drive, &message)) << message;
    const HostCalls saved = Host();
    if (c.fault) c.fault();
    const Failure failure = FailureOf([] { CanonicalPath("E:\\X"); });
    Host() = saved;
    EXPECT_EQ(failure.code, kDeviceUnavailable);
    EXPECT_EQ(failure.context.reason, "its drive's host directory " + c.drive + c.words);
  }
}

TEST(DriveMapTest, MalformedSettingsAreRefusedWithTheEntry) {
  // A letter given twice is malformed, also in two spellings of its case.
  const char* bad[] = {"C",         "C=",        "C=relative/dir", "CD=/x", "1=/x", "C=/x;C=/y",
                       "c=/x;C=/x", "C=/x;D=/y;d=/z", "C:/x",      "C=/x;junk"};
  for (const char* setting : bad) {
    SCOPED_TRACE(setting);
    std::string message;
    EXPECT_FALSE(LoadDriveMap(setting, &message));
    EXPECT_NE(message.find("PURVEK_DRIVES"), std::string::npos);
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
  std::string message;
  EXPECT_FALSE(LoadDriveMap("C=/x;junk", &message));
  EXPECT_NE(message.find("\"junk\""), std::string::npos) << message;
  // A blank where a ";" belongs gets the hint.
  EXPECT_FALSE(LoadDriveMap("C= /srv/bbs D=/mnt", &message));
  EXPECT_NE(message.find("separates its entries with \";\""), std::string::npos) << message;
  EXPECT_FALSE(LoadDriveMap("C=/x;junk", &message));
  EXPECT_EQ(message.find("separates"), std::string::npos) << message;
  EXPECT_TRUE(LoadDriveMap("c=/tmp;D=/;", &message));
  EXPECT_TRUE(LoadDriveMap("", &message));
}

TEST_F(PathsTest, CurrentDriveIsTheDeepestRootHoldingTheWorkingDirectory) {
  tree.MakeDirectory("bbs/night-jobs");
  tree.Write("bbs/night-jobs/quindara.cfg", "x");
  WorkingDirectory here(tree.Path("bbs/night-jobs"));
  std::string message;
  ASSERT_TRUE(LoadDriveMap("C=" + tree.root + ";D=" + tree.Path("bbs"), &message)) << message;
  // Not cut to 8.3: the sysop may start from any directory.
  EXPECT_EQ(CanonicalPath("quindara.cfg"), "D:\\NIGHT-JOBS\\QUINDARA.CFG");
  EXPECT_EQ(CanonicalPath("C:x"), "C:\\X");
  EXPECT_EQ(CanonicalPath(""), "D:\\NIGHT-JOBS\\");
  EXPECT_EQ(CanonicalPath("..\\y"), "D:\\Y");
  // The long name is found as a component of the current directory, not
  // when it is named.
  EXPECT_EQ(SearchDirectory("QUINDARA.CFG"), "quindara.cfg");
  EXPECT_EQ(SearchDirectory("D:\\NIGHT-JOBS\\QUINDARA.CFG"), "");
}

TEST_F(PathsTest, DefaultMappingMakesTheHostRootDriveC) {
  tree.MakeDirectory("qdr");
  WorkingDirectory here(tree.Path("qdr"));
  std::string message;
  ASSERT_TRUE(LoadDriveMap("", &message));
  std::string expected = "C:" + tree.Path("qdr") + "\\X";
  for (char& c : expected) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (expected.size() <= 129) {
    EXPECT_EQ(CanonicalPath("x"), expected);
  }
}

TEST_F(PathsTest, WorkingDirectoryOutsideEveryDriveMakesTheLowestLetterCurrent) {
  std::string message;
  tree.MakeDirectory("f");
  tree.MakeDirectory("other");
  WorkingDirectory here(tree.Path("other"));
  ASSERT_TRUE(LoadDriveMap("G=" + tree.root + "/f;F=" + tree.root + "/f", &message)) << message;
  EXPECT_EQ(CanonicalPath("x"), "F:\\X");
}

}  // namespace
