// How canonical names find host names that differ in case, and the letter
// case the system gives a new name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosnames/dosnames.h"
#include "files/files.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"

namespace {

using HostNamesTest = FileServicesTest;

TEST_F(HostNamesTest, CaseInsensitiveLookups) {
  tree.Write("bbs/user.bbs", "lower");
  tree.Write("bbs/a-very-long-name.dat", "long");
  tree.Write("bbs/Mixed.Txt", "mixed");
  EXPECT_EQ(SearchDirectory("C:\\BBS\\USER.BBS"), "user.bbs");
  EXPECT_EQ(SearchDirectory("C:\\BBS\\MIXED.TXT"), "Mixed.Txt");
  // A host name that is no 8.3 name cannot be seen.
  EXPECT_EQ(SearchDirectory("C:\\BBS\\*.DAT"), "");
  EXPECT_EQ(SearchDirectory("C:\\BBS\\A-VERY-L.ONG"), "");
  const int number = Open("C:\\BBS\\USER.BBS", FileMode::TextRead);
  EXPECT_EQ(ReadTextLine(number), "lower");
}

TEST_F(HostNamesTest, TheExactSpellingWinsOverOtherCases) {
  tree.Write("BBS/user.bbs", "lower");
  tree.Write("BBS/USER.BBS", "upper");
  tree.Write("BBS/User.bbs", "mixed");
  const int number = Open("C:\\BBS\\USER.BBS", FileMode::TextRead);
  EXPECT_EQ(ReadTextLine(number), "upper");
  CloseFile(number);
  RemoveHostFile(tree.Path("BBS/USER.BBS"));
  // Otherwise the first in byte order.
  const int again = Open("C:\\BBS\\USER.BBS", FileMode::TextRead);
  EXPECT_EQ(ReadTextLine(again), "mixed");
}

TEST_F(HostNamesTest, ResolvingAnExactSpellingReadsNoDirectory) {
  tree.Write("BBS/USER.BBS", "u");
  int listings = 0;
  auto real = Host().listDirectory;
  Host().listDirectory = [&](const char* path, std::vector<std::string>* names) {
    ++listings;
    return real(path, names);
  };
  EXPECT_EQ(SearchDirectory("C:\\BBS\\USER.BBS"), "USER.BBS");
  EXPECT_EQ(listings, 0);
  // A lower-case log: found once by reading its directory, then directly.
  tree.Write("logs/bbs.log", "");
  for (int line = 0; line < 3; ++line) {
    const int number = Open("C:\\LOGS\\BBS.LOG", FileMode::TextAppend);
    WriteTextLine(number, "line");
    CloseFile(number);
  }
  EXPECT_EQ(listings, 2);
  EXPECT_EQ(ReadHostFile(tree.Path("logs/bbs.log")), "line\r\nline\r\nline\r\n");
}

TEST_F(HostNamesTest, CreatedNamesFollowTheCaseOfTheDirectory) {
  struct Case {
    std::vector<std::string> present;
    const char* created;  // host name the system gives C:\D\QUINDARA.TMP
  };
  const Case cases[] = {
      {{"quindara.dat"}, "quindara.tmp"},
      {{"QUINDARA.DAT"}, "QUINDARA.TMP"},
      {{"QUINDARA.DAT", "user.bbs", "bbs.log"}, "QUINDARA.TMP"},
      {{"user.bbs", "bbs.log", "CONFIG.SYS"}, "quindara.tmp"},
      {{"user.bbs", "CONFIG.SYS"}, "QUINDARA.TMP"},
      {{}, "QUINDARA.TMP"},
      {{"1234", "user.bbs"}, "quindara.tmp"},
  };
  int round = 0;
  for (const Case& c : cases) {
    const std::string folder = "D" + std::to_string(round++);
    SCOPED_TRACE(folder);
    tree.MakeDirectory(folder);
    for (const std::string& name : c.present) tree.Write(folder + "/" + name, "");
    const int number = Open("C:\\" + folder + "\\QUINDARA.TMP", FileMode::TextCreate);
    CloseFile(number);
    EXPECT_TRUE(tree.Exists(folder + "/" + c.created));
  }
}

// The case rule itself, over names in the order a directory may give them:
// a sibling with the same stem decides, the first of several in byte order;
// otherwise most of the 8.3 names with letters; a tie gives upper case.
TEST(NameForCreationTest, TheLetterCaseOfTheDirectory) {
  const struct {
    std::vector<std::string> siblings;
    const char* created;
  } cases[] = {
      {{"quindara.bak", "QUINDARA.DAT"}, "QUINDARA.TMP"},  // "Q" before "q"
      {{"QUINDARA.DAT", "quindara.bak"}, "QUINDARA.TMP"},
      {{"quindara.dat", "Quindara.bak"}, "quindara.tmp"},  // the first holds more small letters
      {{"a.txt", "b.txt", "c.txt", "QUINDARA.DAT"}, "QUINDARA.TMP"},
      {{"A.TXT", "B.TXT", "quindara"}, "quindara.tmp"},  // a directory or a name without extension counts
      {{"quindara.data", "USER.BBS"}, "QUINDARA.TMP"},   // not an 8.3 name: it does not count
      {{"user.bbs", "bbs.log", "CONFIG.SYS"}, "quindara.tmp"},
      {{"user.bbs", "CONFIG.SYS"}, "QUINDARA.TMP"},
      {{"1234", "5678.90", "user.bbs"}, "quindara.tmp"},  // names without letters do not count
      {{"User.bbs"}, "quindara.tmp"},
      {{"USer.BBs"}, "QUINDARA.TMP"},  // as many small letters as capitals: upper
      {{}, "QUINDARA.TMP"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameForCreation("QUINDARA.TMP", c.siblings), c.created) << ::testing::PrintToString(c.siblings);
  }
}

}  // namespace
