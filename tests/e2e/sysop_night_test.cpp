// The built program as cron starts it (an empty environment but PATH and
// the drive mapping, no terminal, standard input from /dev/null) over the
// trees a Linux sysop makes: a user file that names nobody, and files
// written by Linux tools, with LF line ends and a byte-order mark.
#include <gtest/gtest.h>

#include <string>

#include "support/bbs_tree.h"
#include "support/replaced.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace {

ProgramOptions AsCron(const TempTree& tree) {
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.arguments = {"C:\\QDR"};
  options.environment = {"PATH=/usr/bin:/bin", "PURVEK_DRIVES=C=" + tree.root};
  options.workingDirectory = "/";
  return options;
}

BbsFixture Night() {
  BbsFixture fixture;
  fixture.users = {"JOHN SMITH", "SYSOP"};
  fixture.dataLines = DataRecords({"JOHN SMITH", "BOB MILLER", "SYSOP", "KAREN WHITE"});
  return fixture;
}

}  // namespace

TEST(SysopNight, AnEmptyUserFileEndsWith59AndLeavesTheDataFile) {
  TempTree tree;
  WriteBbsTree(tree, Night());
  tree.Write("BBS/USER.BBS", "");
  tree.Write("BBS.LOG", "an earlier line\r\n");
  const std::string data = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
  for (int run = 1; run <= 2; ++run) {
    const ProgramResult result = RunRedirected(AsCron(tree));
    EXPECT_EQ(result.status, 59) << result.output;
    EXPECT_NE(result.output.find("Program Error 5900:1004 Occured. . ."), std::string::npos) << result.output;
    EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), data);
    EXPECT_FALSE(tree.Exists("QDR/QUINDARA.BAK"));
    EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP"));
    EXPECT_EQ(ReadHostFile(tree.Path("BBS.LOG")).rfind("an earlier line\r\n", 0), 0u);
  }
}

// The same BBS written with LF line ends (and the configuration with a
// byte-order mark in front) runs as its CR LF twin does: the same screen,
// the same purge, a data file whose lines end in CR LF.
TEST(SysopNight, AnLfTreeIsPurgedLikeItsCrLfTwin) {
  TempTree twin, lfTree;
  WriteBbsTree(twin, Night());
  WriteBbsTree(lfTree, Night());
  for (const char* file : {"QDR/QUINDARA.CFG", "QDR/QUINDARA.DAT"}) {
    lfTree.Write(file, Replaced(ReadHostFile(twin.Path(file)), "\r\n", "\n"));
  }
  // The mark stands right before the first key.
  lfTree.Write("QDR/QUINDARA.CFG", "\xEF\xBB\xBF" "BBSLOGFILE C:\\BBS.LOG\nQDRLOG C:\\QDR\nLASTUSER C:\\BBS\\LASTUSER.BBS\n");
  const std::string lfData = ReadHostFile(lfTree.Path("QDR/QUINDARA.DAT"));
  ASSERT_EQ(lfData.find('\r'), std::string::npos);

  const ProgramResult expected = RunRedirected(AsCron(twin));
  const ProgramResult run = RunRedirected(AsCron(lfTree));
  ASSERT_EQ(expected.status, 0) << expected.output;
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, expected.output);
  EXPECT_NE(run.output.find("BOB MILLER"), std::string::npos) << run.output;
  const std::string purged = ReadHostFile(lfTree.Path("QDR/QUINDARA.DAT"));
  EXPECT_EQ(purged, ReadHostFile(twin.Path("QDR/QUINDARA.DAT")));
  EXPECT_EQ(purged.find("BOB MILLER"), std::string::npos);
  EXPECT_NE(purged.find("SYSOP"), std::string::npos);
  EXPECT_EQ(ReadHostFile(lfTree.Path("QDR/QUINDARA.BAK")), lfData);
  EXPECT_FALSE(lfTree.Exists("QDR/QUINDARA.TMP"));
  // The log is found through the configuration's first key, behind the mark.
  EXPECT_NE(ReadHostFile(lfTree.Path("BBS.LOG")).find("BackingUp   QUINDARA.DAT  as  QUINDARA.BAK"), std::string::npos);
}
