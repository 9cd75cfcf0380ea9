// Whole runs over files that hold a Ctrl-Z (0x1A): a caller's name in the
// data file or in the BBS log, a note in the configuration, and the marks
// and padding old DOS editors leave at the end. Only a run of 0x1A that ends
// a file ends its data; any other is a byte of its line and is copied, and
// an append writes over a trailing run only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/replacing_tree.h"

namespace {

const std::string kConfig = "BBSLOGFILE C:\\BBS.LOG\r\nQDRLOG C:\\QDR\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n";
const std::string kHeader = "; QuinDara verification data\r\nVersion 3.1\r\n[VERIFIED]\r\n";

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const std::string kAnn = DataRecord("V1001", "ANN", "555-0101");
const std::string kGone = DataRecord("V1002", "GONE USER", "555-0102");
const std::string kCarol = DataRecord("V1003", "CAROL", "555-0103");
const std::string kEvil = DataRecord("V1004", "EVIL\x1AGUY", "555-0104");
const std::string kSysop = DataRecord("V1005", "SYSOP", "555-0105");

// Where the 0x1A stands, and what the run must leave.
enum class Where { Data, Config, Log };
struct MarkCase {
  const char* name;
  Where where;
  std::string bytes;     // the data file, the configuration or the log before the run
  std::string expected;  // Data: the new data file; Log: the log before the run's lines;
                         // Config: the end of the run's first log line
  std::vector<std::string> users = {"ANN", "CAROL", "SYSOP"};
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

std::string Marks(std::size_t count) { return std::string(count, '\x1A'); }

// The first log line of a run in each style, after its stamp.
const std::string kStandardStart = " Purvek  Processing QuinDara Data File\r\n";
const std::string kFdStart = "  Purvek:  Processing QuinDara Data File\r\n";

// The lines the run appended: whole lines, each with the stamp first.
void ExpectRunLines(const std::string& appended, std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < appended.size();) {
    const std::size_t end = appended.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << testing::PrintToString(appended);
    lines.push_back(appended.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), count) << testing::PrintToString(appended);
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("+ ", 0), 0u) << testing::PrintToString(line);
  EXPECT_NE(lines.front().find("Processing QuinDara Data File"), std::string::npos);
}

class EndMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(EndMark, OnlyATrailingRunEndsTheData) {
  const MarkCase& c = GetParam();
  BbsFixture fixture;
  fixture.users = c.users;
  TempTree tree;
  WriteBbsTree(tree, fixture);
  tree.Write(kDataFile, kHeader + Lines({kAnn, kGone, kCarol, kSysop}));
  tree.Write("QDR/QUINDARA.CFG", kConfig);
  tree.Write(kLogFile, "");
  switch (c.where) {
    case Where::Data: tree.Write(kDataFile, c.bytes); break;
    case Where::Config: tree.Write("QDR/QUINDARA.CFG", c.bytes); break;
    case Where::Log: tree.Write(kLogFile, c.bytes); break;
  }
  const std::string data = ContentAt(tree.root, kDataFile);
  const ChildRun run = RunPurvekInChild(tree.root);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ContentAt(tree.root, kBackupFile), data);
  const std::string log = ContentAt(tree.root, kLogFile);
  switch (c.where) {
    case Where::Data:
      EXPECT_EQ(ContentAt(tree.root, kDataFile), c.expected);
      break;
    case Where::Config:
      // Every key was read: the run found its files and logged in the
      // style the configuration chose.
      EXPECT_EQ(ContentAt(tree.root, kDataFile), kHeader + Lines({kAnn, kCarol, kSysop}));
      EXPECT_EQ(log.find(c.expected), log.find("\r\n") + 2 - c.expected.size()) << testing::PrintToString(log);
      ExpectRunLines(log, 3);
      break;
    case Where::Log:
      ASSERT_EQ(log.substr(0, c.expected.size()), c.expected) << testing::PrintToString(log);
      ExpectRunLines(log.substr(c.expected.size()), 3);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, EndMark,
    ::testing::Values(
        // A caller's name: the records after it stay, and the name's own
        // record is copied with its mark when the caller is still a user.
        MarkCase{"DataNameOfAGoneCaller", Where::Data, kHeader + Lines({kAnn, kEvil, kCarol, kSysop}),
                 kHeader + Lines({kAnn, kCarol, kSysop})},
        MarkCase{"DataNameOfAUser", Where::Data, kHeader + Lines({kAnn, kEvil, kGone, kCarol, kSysop}),
                 kHeader + Lines({kAnn, kEvil, kCarol, kSysop}),
                 {"ANN", "CAROL", "SYSOP", "EVIL\x1AGUY"}},
        MarkCase{"DataMidLine", Where::Data,
                 kHeader + Lines({kAnn + "\x1A" "04-01-94", kGone, kCarol, kSysop}),
                 kHeader + Lines({kAnn + "\x1A" "04-01-94", kCarol, kSysop})},
        MarkCase{"DataLineBeginsWithAMark", Where::Data, kHeader + Lines({kAnn, "\x1A" + kCarol, kSysop, kGone}),
                 kHeader + Lines({kAnn, "\x1A" + kCarol, kSysop})},
        // The end-of-file mark and an editor's padding: the new data file
        // ends where its data ended.
        MarkCase{"DataTrailingMark", Where::Data, kHeader + Lines({kAnn, kGone, kCarol, kSysop}) + Marks(1),
                 kHeader + Lines({kAnn, kCarol, kSysop})},
        MarkCase{"DataTrailingRun", Where::Data, kHeader + Lines({kAnn, kGone, kCarol, kSysop}) + Marks(7),
                 kHeader + Lines({kAnn, kCarol, kSysop})},
        MarkCase{"DataTrailingRunLongerThan128", Where::Data,
                 kHeader + Lines({kAnn, kGone, kCarol, kSysop}) + Marks(300), kHeader + Lines({kAnn, kCarol, kSysop})},
        MarkCase{"DataLastLineWithoutEndBeforeTheMark", Where::Data,
                 kHeader + Lines({kAnn, kGone, kCarol}) + kSysop + Marks(2), kHeader + Lines({kAnn, kCarol, kSysop})},
        // The configuration: a mark in a note or a value does not hide the
        // keys after it.
        MarkCase{"ConfigNote", Where::Config, "; moved \x1A here\r\n" + kConfig, kStandardStart},
        MarkCase{"ConfigValue", Where::Config, "LOGSTYLE FD\x1A\r\n" + kConfig, kFdStart},
        MarkCase{"ConfigTrailingMark", Where::Config, kConfig + "LOGSTYLE FD\r\n" + Marks(1), kFdStart},
        MarkCase{"ConfigTrailingRunLongerThan128", Where::Config, kConfig + "LOGSTYLE FD" + Marks(200), kFdStart},
        // The BBS log: a caller's mark and the BBS's lines after it stay; a
        // trailing mark is written over, a longer run from 128 bytes before
        // the end.
        MarkCase{"LogNameOfACaller", Where::Log, "+ login EVIL\x1AGUY\r\n+ logoff\r\n",
                 "+ login EVIL\x1AGUY\r\n+ logoff\r\n"},
        MarkCase{"LogMidLineWithoutEnd", Where::Log, "abc\x1Axyz", "abc\x1Axyz"},
        MarkCase{"LogTrailingMark", Where::Log, "+ earlier\r\n" + Marks(1), "+ earlier\r\n"},
        MarkCase{"LogTrailingRun", Where::Log, "+ earlier\r\n" + Marks(9), "+ earlier\r\n"},
        MarkCase{"LogTrailingRunLongerThan128", Where::Log, "+ earlier\r\n" + Marks(300),
                 "+ earlier\r\n" + Marks(172)}),
    [](const ::testing::TestParamInfo<MarkCase>& param) { return std::string(param.param.name); });

}  // namespace
