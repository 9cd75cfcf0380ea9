// --restore: the lines of QUINDARA.BAK that the data file lacks put back
// after their anchors, every line of the data file kept where it is, the
// old data file kept as the backup; and the refusals that touch nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/in_tree.h"
#include "support/bbs_tree.h"
#include "support/replaced.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace {

const std::string kHeader = "; QuinDara verification data\r\nVersion 3.1\r\n[VERIFIED]\r\n";

std::string Line(const char* first, const char* name, const char* rest = "01-01-27") {
  return DataRecord(first, name, rest) + "\r\n";
}

const std::string kAnn = Line("V1001", "ANN");
const std::string kBob = Line("V1002", "BOB");
const std::string kCy = Line("V1003", "CY");
const std::string kDan = Line("V1004", "DAN");
const std::string kCyChanged = Line("V1003", "CY", "02-02-27");
const std::string kEve = Line("V1005", "EVE");
const std::string kComment = "; a note of the sysop\r\n";

struct RestoreCase {
  const char* name;
  std::string backup;  // empty: no QUINDARA.BAK
  std::string data;
  int status;
  std::string newData;                // the data file afterwards
  std::string newBackup;              // the backup afterwards
  std::vector<std::string> logLines;  // the log's messages, without their stamps
  std::string lastLine;               // the closing line, or the line on standard error
};
void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

const RestoreCase kCases[] = {
    {"APurgeUndone", kHeader + kAnn + kBob + kComment + kCy + kDan, kHeader + kAnn + kComment + kCy, 0,
     kHeader + kAnn + kBob + kComment + kCy + kDan, kHeader + kAnn + kComment + kCy,
     {"Processing QuinDara Data File", "User: BOB @ V1002  (Restored)", "User: DAN @ V1004  (Restored)"},
     "Restored 2 records; the data file before is kept as QUINDARA.BAK."},
    // CY changed since the purge: both of its lines stand, the new one
    // where it was; EVE, added since, stays at the end.
    {"RecordsAddedAndChangedSince", kHeader + kAnn + kBob + kCy, kHeader + kAnn + kCyChanged + kEve, 0,
     kHeader + kAnn + kBob + kCy + kCyChanged + kEve, kHeader + kAnn + kCyChanged + kEve,
     {"Processing QuinDara Data File", "User: BOB @ V1002  (Restored)", "User: CY @ V1003  (Restored)"},
     "Restored 2 records; the data file before is kept as QUINDARA.BAK."},
    // The verifier wrote BOB's line again (at the end): it is BOB's anchor,
    // nothing is put back and nothing replaced.
    {"APurgedRecordWrittenAgain", kHeader + kAnn + kBob + kCy, kHeader + kAnn + kCy + kBob, 0,
     kHeader + kAnn + kCy + kBob, kHeader + kAnn + kBob + kCy,
     {"Processing QuinDara Data File", "QUINDARA.DAT Data File is Current"},
     "Nothing to restore: QUINDARA.DAT holds every line of QUINDARA.BAK."},
    // Each line of the backup takes one occurrence: the second ANN goes back.
    {"DuplicateLines", kHeader + kAnn + kAnn + kBob + kAnn, kHeader + kAnn, 0, kHeader + kAnn + kAnn + kBob + kAnn,
     kHeader + kAnn,
     {"Processing QuinDara Data File", "User: ANN @ V1001  (Restored)", "User: BOB @ V1002  (Restored)",
      "User: ANN @ V1001  (Restored)"},
     "Restored 3 records; the data file before is kept as QUINDARA.BAK."},
    {"ALineMissingBeforeEveryAnchor", kHeader + kBob + kAnn, kHeader + kAnn + kCy, 0, kHeader + kBob + kAnn + kCy,
     kHeader + kAnn + kCy, {"Processing QuinDara Data File", "User: BOB @ V1002  (Restored)"},
     "Restored 1 record; the data file before is kept as QUINDARA.BAK."},
    {"NoBackup", "", kHeader + kAnn, 1, kHeader + kAnn, "",
     {"Processing QuinDara Data File", " *  QUINDARA.BAK FILE NOT FOUND  * "},
     "purvek: backup C:\\QDR\\QUINDARA.BAK (ROOT/QDR/QUINDARA.BAK) not found"},
    {"AForeignBackup", "; another BBS\r\nVersion 3.1\r\n[VERIFIED]\r\n" + kBob, kHeader + kAnn, 59, kHeader + kAnn,
     "; another BBS\r\nVersion 3.1\r\n[VERIFIED]\r\n" + kBob, {"Processing QuinDara Data File"},
     "purvek: Program Error 5900:1008: C:\\QDR\\QUINDARA.BAK (ROOT/QDR/QUINDARA.BAK) is not a backup of this data "
     "file: their lines before the first line holding [VERIF differ; no file was changed"},
    // A data file that lost everything from the marker on: the headers
    // match, and the marker line goes back with the records (it is none).
    {"ADataFileWithoutTheMarker", kHeader + kAnn + kBob, "; QuinDara verification data\r\nVersion 3.1\r\n", 0,
     kHeader + kAnn + kBob, "; QuinDara verification data\r\nVersion 3.1\r\n",
     {"Processing QuinDara Data File", "User: ANN @ V1001  (Restored)", "User: BOB @ V1002  (Restored)"},
     "Restored 2 records; the data file before is kept as QUINDARA.BAK."},
    // The marker's line is header for the backup but a record for a data
    // file that holds it later: the headers differ.
    {"TheMarkerLaterInTheDataFile", kHeader + kAnn, "; QuinDara verification data\r\nVersion 3.1\r\n; new\r\n[VERIFIED]\r\n",
     59, "; QuinDara verification data\r\nVersion 3.1\r\n; new\r\n[VERIFIED]\r\n", kHeader + kAnn,
     {"Processing QuinDara Data File"},
     "purvek: Program Error 5900:1008: C:\\QDR\\QUINDARA.BAK (ROOT/QDR/QUINDARA.BAK) is not a backup of this data "
     "file: their lines before the first line holding [VERIF differ; no file was changed"},
};

// The messages of the log, each without its stamp ("+ 03 Jan 00:51:20 Purvek  ").
std::vector<std::string> LogMessages(const std::string& log) {
  std::vector<std::string> messages;
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = log.find("\r\n", start);
    const std::string line = log.substr(start, end - start);
    const std::size_t at = line.find("Purvek  ");
    messages.push_back(at == std::string::npos ? line : line.substr(at + 8));
    start = end == std::string::npos ? log.size() : end + 2;
  }
  return messages;
}

std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t at = text.find_last_of('\n');
  return at == std::string::npos ? text : text.substr(at + 1);
}

// A tree whose user file is damaged: a restore never reads it.
void WriteTree(const TempTree& tree, const std::string& data, const std::string& backup) {
  BbsFixture fixture;
  fixture.dataFile = false;
  WriteBbsTree(tree, fixture);
  tree.Write("BBS/USER.BBS", "cut short");
  tree.Write("QDR/QUINDARA.DAT", data);
  if (!backup.empty()) tree.Write("QDR/QUINDARA.BAK", backup);
}

class Restore : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(Restore, GivesTheDataFileTheBackupAndTheLogAsTheCaseSays) {
  const RestoreCase& c = GetParam();
  TempTree tree;
  WriteTree(tree, c.data, c.backup);
  const ProgramResult run = RunRedirected(InBbsTree(tree, {"--restore"}));
  EXPECT_EQ(run.status, c.status) << run.output << run.errors;
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), c.newData);
  if (c.newBackup.empty()) {
    EXPECT_FALSE(tree.Exists("QDR/QUINDARA.BAK"));
  } else {
    EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.BAK")), c.newBackup);
  }
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP"));
  EXPECT_EQ(LogMessages(ReadHostFile(tree.Path("BBS.LOG"))), c.logLines);
  const std::string expected = Replaced(c.lastLine, "ROOT", tree.root);
  EXPECT_EQ(c.status == 0 ? LastLine(run.output) : LastLine(run.errors), expected) << run.output;
  if (c.status == 0) {
    EXPECT_EQ(run.errors, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, Restore, ::testing::ValuesIn(kCases));

// A sysop's night undone: the purge, then the restore, gives back the data
// file of before byte for byte; a purge after that drops the same records
// again, and a restore that finds nothing missing changes nothing.
TEST(Restore, UndoesAPurgeAndAPurgeAfterItDropsTheSameRecords) {
  TempTree tree;
  BbsFixture fixture;
  fixture.users = {"ANNA", "SYSOP"};
  fixture.dataLines = DataRecords({"ANNA", "GONE ONE", "SYSOP", "GONE TWO"});
  fixture.dataLines.insert(fixture.dataLines.begin() + 1, "; a comment");
  WriteBbsTree(tree, fixture);
  const std::string before = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));

  ASSERT_EQ(RunRedirected(InBbsTree(tree, {})).status, 0);
  const std::string purged = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
  ASSERT_NE(purged, before);

  const ProgramResult restore = RunRedirected(InBbsTree(tree, {"--restore"}));
  EXPECT_EQ(restore.status, 0) << restore.errors;
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), before);
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.BAK")), purged);

  const ProgramResult again = RunRedirected(InBbsTree(tree, {}));
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), purged);
  EXPECT_EQ(LastLine(again.output), "Purged 2 of 4 records; the old data file is kept as QUINDARA.BAK.");

  const std::string log = ReadHostFile(tree.Path("BBS.LOG"));
  const std::vector<std::string> messages = LogMessages(log);
  const std::vector<std::string> expected = {
      "Processing QuinDara Data File", "User: GONE ONE @ V1002  (Purged)", "User: GONE TWO @ V1004  (Purged)",
      "BackingUp   QUINDARA.DAT  as  QUINDARA.BAK",
      "Processing QuinDara Data File", "User: GONE ONE @ V1002  (Restored)", "User: GONE TWO @ V1004  (Restored)",
      "Processing QuinDara Data File", "User: GONE ONE @ V1002  (Purged)", "User: GONE TWO @ V1004  (Purged)",
      "BackingUp   QUINDARA.DAT  as  QUINDARA.BAK"};
  EXPECT_EQ(messages, expected);
}

// --dry-run with --restore: the screen and the count, no file touched.
TEST(Restore, ADryRunSaysWhatItWouldPutBackAndTouchesNothing) {
  TempTree tree;
  WriteTree(tree, kHeader + kAnn, kHeader + kAnn + kBob + kCy);
  const ProgramResult run = RunRedirected(InBbsTree(tree, {"--restore", "--dry-run"}));
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(LastLine(run.output), "Dry run: 2 records would be restored; no file was changed.");
  EXPECT_NE(run.output.find("Restoring QUINDARA.DAT: "), std::string::npos);
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), kHeader + kAnn);
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.BAK")), kHeader + kAnn + kBob + kCy);
  EXPECT_FALSE(tree.Exists("BBS.LOG"));
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP"));
}

// The screen as the model holds it at the end: row 3 cleared from column 4
// (no user file heading), the restore's heading, the lines put back marked
// in colour 10 on 0 one row after another, the other records shown and
// overwritten (ANN by BOB, CY by DAN).
TEST(Restore, MarksTheLinesPutBackOnTheScreen) {
  TempTree tree;
  WriteTree(tree, kHeader + kAnn + kCy, kHeader + kAnn + kBob + kCy + kDan);
  ProgramOptions options = InBbsTree(tree, {"--restore"});
  const std::string dump = tree.root + "/screen.dump";
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root, "TERM=xterm", "PURVEK_SCREEN_DUMP=" + dump});
  options.errorsApart = true;
  ASSERT_EQ(RunInTerminal(options, 25, 80).status, 0);
  const std::string cells = ReadHostFile(dump);
  ASSERT_GE(cells.size(), 25u * 80u * 2u);
  auto text = [&](int row, int column, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out += cells[((row - 1) * 80 + column - 1 + i) * 2];
    return out;
  };
  auto attribute = [&](int row, int column) {
    return static_cast<unsigned char>(cells[((row - 1) * 80 + column - 1) * 2 + 1]);
  };
  // The heading's last blank is column 28, where the names begin.
  EXPECT_EQ(text(3, 5, 23), "Restoring QUINDARA.DAT:");
  EXPECT_EQ(attribute(3, 5), 11);
  EXPECT_EQ(text(3, 28, 3), "BOB");
  EXPECT_EQ(text(3, 65, 11), " (restored)");
  EXPECT_EQ(attribute(3, 65), 10);
  EXPECT_EQ(text(4, 28, 3), "DAN");
  EXPECT_EQ(text(4, 65, 11), " (restored)");
  // The closing lines follow the last row the list used.
  EXPECT_EQ(text(5, 1, 9), "Restored ");
}

}  // namespace

namespace {

// A restore that fails before its copy took the data file's place says so
// after its Restored lines, and leaves both files as they were: here the
// backup is read-only, so it cannot give way to the data file of before.
TEST(Restore, AFailedRestoreIsLoggedAsAbandoned) {
  TempTree tree;
  WriteTree(tree, kHeader + kAnn, kHeader + kAnn + kBob);
  ASSERT_EQ(::chmod(tree.Path("QDR/QUINDARA.BAK").c_str(), 0444), 0);
  const ProgramResult run = RunRedirected(InBbsTree(tree, {"--restore"}));
  EXPECT_EQ(run.status, 75) << run.errors;
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), kHeader + kAnn);
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.BAK")), kHeader + kAnn + kBob);
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP"));
  const std::vector<std::string> expected = {
      "Processing QuinDara Data File", "User: BOB @ V1002  (Restored)",
      "Restore abandoned: Program Error 7500:1008; QUINDARA.DAT left as it was"};
  EXPECT_EQ(LogMessages(ReadHostFile(tree.Path("BBS.LOG"))), expected);
}

}  // namespace

namespace {

std::string Strace() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

}  // namespace

// The old backup is the restore's source. When the backup's second name is
// refused after the old one went, the copy is the one file that holds the
// lines put back: it stays, and the line says so; the data file is as it was.
TEST(Restore, AFailureAfterTheOldBackupWentKeepsTheRestoredCopy) {
  const std::string strace = Strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  TempTree tree;
  const std::string backup = kHeader + kAnn + kBob + kCy;
  const std::string data = kHeader + kAnn + kCy;
  WriteTree(tree, data, backup);
  ProgramOptions options = InBbsTree(tree, {});
  options.program = strace;
  // A sanitizer's leak check cannot work under a tracer.
  options.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  options.arguments = {"-f", "-o", "/dev/null", "-e", "trace=link,linkat", "-e", "inject=link,linkat:error=EIO",
                       "--", PURVEK_BINARY, "--restore"};
  const ProgramResult run = RunRedirected(options);
  if (run.status == 0) GTEST_SKIP() << "strace could not refuse the link here";
  EXPECT_NE(run.errors.find("the restored data file is kept as QUINDARA.TMP"), std::string::npos) << run.errors;
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), data);
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.BAK"));
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.TMP")), kHeader + kAnn + kBob + kCy);
  const std::vector<std::string> log = LogMessages(ReadHostFile(tree.Path("BBS.LOG")));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().rfind("Restore abandoned: Program Error", 0), 0u) << log.back();
}
