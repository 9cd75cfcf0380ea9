// The closing line of a real run that ends normally: what the night did, in
// one line after the normal end, where a dry run writes its summary, so that
// a screen saved by cron and a sysop at a terminal both read it at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/tmux_screen.h"
#include "support/bbs_tree.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace {

struct ClosingCase {
  const char* name;
  std::vector<std::string> users;
  std::vector<std::string> records;  // the user names of the record lines
  const char* line;
};
void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }

const ClosingCase kCases[] = {
    {"PurgedPlural", {"ANN", "SYSOP"}, {"ANN", "GONE ONE", "SYSOP", "GONE TWO", "ANN"},
     "Purged 2 of 5 records; the old data file is kept as QUINDARA.BAK."},
    {"PurgedSingular", {"SYSOP"}, {"GONE ONE"},
     "Purged 1 of 1 record; the old data file is kept as QUINDARA.BAK."},
    {"NothingPlural", {"ANN", "SYSOP"}, {"ANN", "SYSOP", "ANN"},
     "Nothing to purge in 3 records; QUINDARA.DAT left as it was."},
    {"NothingSingular", {"SYSOP"}, {"SYSOP"}, "Nothing to purge in 1 record; QUINDARA.DAT left as it was."},
};

void WriteNight(const TempTree& tree, const ClosingCase& c) {
  BbsFixture fixture;
  fixture.users = c.users;
  fixture.dataLines = DataRecords(c.records);
  // A comment is no record: it is not counted.
  fixture.dataLines.push_back("; a note of the sysop");
  WriteBbsTree(tree, fixture);
}

class ClosingLine : public ::testing::TestWithParam<ClosingCase> {};

// Redirected: the normal end's line end, then the closing line, and nothing
// on standard error.
TEST_P(ClosingLine, EndsTheRedirectedOutput) {
  const ClosingCase& c = GetParam();
  TempTree tree;
  WriteNight(tree, c);
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
  options.workingDirectory = tree.Path("QDR");
  const ProgramResult run = RunRedirected(options);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::string tail = "\r\n" + std::string(c.line) + "\r\n";
  ASSERT_GE(run.output.size(), tail.size());
  EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail) << run.output;
  EXPECT_EQ(run.output.find(c.line), run.output.size() - tail.size() + 2) << "shown once";
}

INSTANTIATE_TEST_SUITE_P(Counts, ClosingLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ClosingCase>& param) {
                           return std::string(param.param.name);
                         });

// On a terminal the line stands on the row below the list, the cursor on
// the row after it.
TEST(ClosingLineOnATerminal, StandsBelowTheScreensLastRow) {
  for (const ClosingCase& c : {kCases[0], kCases[3]}) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    WriteNight(tree, c);
    const std::string command = "cd " + tree.Path("QDR") + " && env PURVEK_DRIVES=C=" + tree.root +
                                " LANG=C.UTF-8 TERM=xterm " + std::string(PURVEK_BINARY);
    const PaneCapture pane = RunInTmux(command, 80, 25);
    if (!pane.available) GTEST_SKIP() << "tmux is not available";
    ASSERT_GE(pane.cursorRow, 2);
    ASSERT_LE(static_cast<std::size_t>(pane.cursorRow), pane.plain.size() + 1);
    EXPECT_EQ(pane.plain[static_cast<std::size_t>(pane.cursorRow - 2)], c.line);
    EXPECT_EQ(pane.cursorColumn, 1);
  }
}

}  // namespace

namespace {

// A purge list longer than the screen is drawn again from its top, so the
// saved screen holds several marks on one line: the README counts the marks
// themselves (grep -o), and that count is the closing line's.
TEST(ClosingLineOfALongList, EveryMarkOnceInTheSavedScreen) {
  TempTree tree;
  BbsFixture fixture;
  fixture.users = {"SYSOP"};
  std::vector<std::string> names = {"SYSOP"};
  for (int i = 0; i < 43; ++i) names.push_back("GONE " + std::to_string(i));
  fixture.dataLines = DataRecords(names);
  WriteBbsTree(tree, fixture);
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.arguments = {"--max-purge=100%"};
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
  options.workingDirectory = tree.Path("QDR");
  const ProgramResult run = RunRedirected(options);
  ASSERT_EQ(run.status, 0) << run.errors;
  int marks = 0, linesWithMarks = 0;
  std::size_t start = 0;
  for (std::size_t end = run.output.find("\r\n"); end != std::string::npos; end = run.output.find("\r\n", start)) {
    const std::string line = run.output.substr(start, end - start);
    int here = 0;
    for (std::size_t at = line.find("(purged)"); at != std::string::npos; at = line.find("(purged)", at + 1)) ++here;
    marks += here;
    linesWithMarks += here > 0;
    start = end + 2;
  }
  EXPECT_EQ(marks, 43);
  EXPECT_LT(linesWithMarks, marks) << "the list did not wrap: the case shows nothing";
  EXPECT_NE(run.output.find("\r\nPurged 43 of 44 records; the old data file is kept as QUINDARA.BAK.\r\n"),
            std::string::npos);
}

}  // namespace
