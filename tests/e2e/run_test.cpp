// The built program as a sysop runs it: the banner, the orderly ends and the
// error trap, with output redirected, with no output at all, and on a real
// terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/support/tmux_screen.h"
#include "support/bbs_tree.h"
#include "support/program_errors.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace {

// Each test starts the built program as a child process, on a scratch directory mapped to drive C:
// where the run needs files, and compares exit status, output, standard error or files left
// behind. Redirected runs check raw bytes, while terminal runs check a pane captured through tmux
// and skip when it is missing. Redirected, the title row loses the terminal's 3 leading blanks and
// widens the first gap from 10 to 13, so the heading still starts at offset 27 (14 + 13 against 3
// + 14 + 10).
const std::string kBannerBytes =
    std::string(80, ' ') + "\r\n" + "Purvek/2 v2.10" + std::string(13, ' ') +
    "QuinDara Data Maintenance" + std::string(7, ' ') + "Purvek/2 developers\r\n" +
    "LOADING QUINDARA.CFG FILE";

ProgramOptions InEmptyTree(const TempTree& tree) {
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
  options.workingDirectory = tree.root;
  return options;
}

}  // namespace

TEST(Run, WithoutAConfigurationFileStopsWithItsNoticeAndABeep) {
  TempTree tree;
  ProgramResult run = RunRedirected(InEmptyTree(tree));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBannerBytes + "\a *  QUINDARA.CFG NOT FOUND  * \r\n");
  EXPECT_EQ(run.errors, "purvek: configuration file C:\\QUINDARA.CFG (" + tree.root + "/QUINDARA.CFG) not found\n");
}

// An empty data file ends in the trap in section 1007, and the report that
// the screen shows is what the test runner records for the troubleshooting
// check: the record is proven to hold what the tests meet.
TEST(Run, AnEmptyDataFileEndsInTheTrapAndIsRecorded) {
  TempTree tree;
  BbsFixture fixture;
  fixture.users = {"SYSOP"};
  WriteBbsTree(tree, fixture);
  // Must follow WriteBbsTree, which puts its own data file here; this leaves zero bytes in its
  // place.
  tree.Write("QDR/QUINDARA.DAT", "");
  ProgramOptions options = InEmptyTree(tree);
  options.workingDirectory = tree.Path("QDR");
  ProgramResult run = RunRedirected(options);
  EXPECT_EQ(run.status, 62);
  EXPECT_NE(run.output.find("\r\n\r\nProgram Error 6200:1007 Occured. . .\r\n"), std::string::npos) << run.output;
  EXPECT_EQ(ProgramErrorPairs(run.output), std::vector<std::string>{"6200:1007"});
  const char* record = std::getenv(kProgramErrorRecordVariable);
  // The variable is read from the test process, not from the program's environment. The skip comes
  // after the checks of the trap, so they count even without the record.
  if (record == nullptr) GTEST_SKIP() << kProgramErrorRecordVariable << " is not set: run through ctest";
  // The newline put in front lets the pair match as a whole line even when it is the first one in
  // the record.
  EXPECT_NE(("\n" + ReadHostFile(record)).find("\n6200:1007\n"), std::string::npos);
}

TEST(Run, WithoutStandardOutputEndsThroughTheUnrecoverablePath) {
  TempTree tree;
  ProgramOptions options = InEmptyTree(tree);
  options.closeOutput = true;
  ProgramResult run = RunRedirected(options);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.errors,
            "purvek: Program Error 6800:1000: there is no screen: standard output is not open; "
            "reporting it failed the same way\n");
}

TEST(Run, MalformedDriveMappingEndsWithStatusTwoBeforeDrawing) {
  // In turn: no directory, a relative directory, two letters, a digit for a letter, and one drive
  // mapped twice.
  for (const char* setting : {"C", "C=relative/dir", "CC=/tmp", "1=/tmp", "C=/tmp;C=/var"}) {
    ProgramOptions options;
    options.program = PURVEK_BINARY;
    options.environment = TestEnvironment({std::string("PURVEK_DRIVES=") + setting});
    ProgramResult run = RunRedirected(options);
    EXPECT_EQ(run.status, 2) << setting;
    EXPECT_EQ(run.output, "") << setting;
    EXPECT_NE(run.errors.find("PURVEK_DRIVES"), std::string::npos) << setting << run.errors;
    // The first newline must also be the last character: for "purvek: x\n" both sides are 9. Empty
    // text would pass too, as npos equals 0 - 1, so the check above is what demands a message.
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
  }
}

TEST(Run, HelpAndVersionTouchNothing) {
  TempTree tree;
  for (const char* option : {"--help", "-h", "--version"}) {
    ProgramOptions options = InEmptyTree(tree);
    options.arguments = {option};
    ProgramResult run = RunRedirected(options);
    // The tree has no configuration file, which would otherwise end the run with status 1; 0 shows
    // that the option is answered first.
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_NE(run.output.find(std::string(option) == "--version" ? "v2.10" : "Usage: purvek"),
              std::string::npos)
        << option;
  }
}

TEST(Run, OnATerminalShowsTheBlueTitleBarAndTheLoadingLine) {
  TempTree tree;
  const std::string command = "cd " + tree.root + " && env PURVEK_DRIVES=C=" + tree.root +
                              " LANG=C.UTF-8 " + std::string(PURVEK_BINARY);
  // The notice on standard error takes 68 columns besides the tree's path, so 100 columns hold a
  // path of up to 32 characters on one row. A wrapped line would upset the checks of row 4 and of
  // the cursor.
  PaneCapture pane = RunInTmux(command, 100, 30);
  if (!pane.available) GTEST_SKIP() << "tmux is not available";
  ASSERT_GE(pane.plain.size(), 4u);
  // capture-pane leaves out trailing blanks.
  EXPECT_EQ(pane.plain[0],
            "   Purvek/2 v2.10          QuinDara Data Maintenance       Purvek/2 developers");
  EXPECT_EQ(pane.plain[1], "");
  EXPECT_EQ(pane.plain[2], "    LOADING QUINDARA.CFG FILE *  QUINDARA.CFG NOT FOUND  *");
  // Bright white on blue across the bar; light red for the notice.
  EXPECT_NE(pane.styled[0].find("44m"), std::string::npos) << pane.styled[0];
  EXPECT_NE(pane.styled[0].find("97"), std::string::npos) << pane.styled[0];
  EXPECT_NE(pane.styled[2].find("91"), std::string::npos) << pane.styled[2];
  // Below the screen, the line on standard error names the file.
  EXPECT_EQ(pane.plain[3], "purvek: configuration file C:\\QUINDARA.CFG (" + tree.root + "/QUINDARA.CFG) not found");
  // Rows count from 1 here but from 0 in the pane's lines: plain[3] is row 4, and its line end
  // leaves the cursor on row 5.
  EXPECT_EQ(pane.cursorRow, 5);
  EXPECT_EQ(pane.cursorColumn, 1);
}

TEST(Run, OnATerminalTheSampleBbsShowsItsPurgeListInLightRed) {
  TempTree tree;
  const std::string sample = std::string(PURVEK_SOURCE_DIR) + "/examples/sample-bbs";
  // A run as root takes no orders from a group-writable configuration.
  const std::string command = "cp -r " + sample + "/. " + tree.root + " && chmod go-w " + tree.root +
                              "/QDR/QUINDARA.CFG && cd " + tree.root +
                              "/QDR && env PURVEK_DRIVES=C=" + tree.root + " LANG=C.UTF-8 " +
                              std::string(PURVEK_BINARY);
  PaneCapture pane = RunInTmux(command, 80, 25);
  if (!pane.available) GTEST_SKIP() << "tmux is not available";
  ASSERT_GE(pane.plain.size(), 7u);
  EXPECT_EQ(pane.plain[2], "    Scanning QUINDARA.DAT: BOB MILLER                            (purged)");
  EXPECT_EQ(pane.plain[3], "                           KAREN WHITE                           (purged)");
  EXPECT_EQ(pane.plain[4], "                           TOM BAKER                             (purged)");
  EXPECT_EQ(pane.plain[5], "                           OMAR HASSAN");
  // The heading in light cyan, the names in bright white, the marks in light red.
  EXPECT_NE(pane.styled[2].find("\x1b[96mScanning"), std::string::npos) << pane.styled[2];
  EXPECT_NE(pane.styled[2].find("\x1b[97mBOB MILLER"), std::string::npos) << pane.styled[2];
  EXPECT_NE(pane.styled[2].find("\x1b[91m (purged)"), std::string::npos) << pane.styled[2];
  // Below the list, how the night ended.
  EXPECT_EQ(pane.plain[6], "Purged 3 of 10 records; the old data file is kept as QUINDARA.BAK.");
  EXPECT_EQ(pane.cursorRow, 8);
  EXPECT_EQ(pane.cursorColumn, 1);
  EXPECT_NE(ReadHostFile(tree.Path("QDR/QUINDARA.BAK")).find("BOB MILLER"), std::string::npos);
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")).find("BOB MILLER"), std::string::npos);
}
