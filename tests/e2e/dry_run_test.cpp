// --dry-run: the run and its screen as usual, then one summary line, and no
// file of the tree changed in any way.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/support/in_tree.h"
#include "support/bbs_tree.h"
#include "support/file_faults.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// Every entry below root, directories included, with everything a run could
// change: the kind, the mode, the modification time to the nanosecond, the
// DOS attributes and a file's bytes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    std::string facts = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                        std::to_string(info.st_mtim.tv_nsec) + " ";
    char attribute[64];
    const ssize_t length = ::lgetxattr(path.c_str(), "user.DOSATTRIB", attribute, sizeof attribute);
    if (length >= 0) facts += "dosattrib=" + std::string(attribute, static_cast<std::size_t>(length)) + " ";
    if (S_ISREG(info.st_mode)) facts += ReadHostFile(path);
    entries[path.substr(root.size())] = facts;
  }
  return entries;
}

// Five records after the header and a comment among them, two of them purged;
// a copy that a failed run left, an old backup and an earlier log line.
BbsFixture PurgingFixture() {
  BbsFixture fixture;
  fixture.users = {"ANNA", "SYSOP", "OMAR"};
  fixture.dataLines = DataRecords({"ANNA", "GONE ONE", "SYSOP", "GONE TWO", "OMAR"});
  fixture.dataLines.insert(fixture.dataLines.begin() + 2, "; a comment line");
  return fixture;
}

void WriteTree(const TempTree& tree, const BbsFixture& fixture) {
  WriteBbsTree(tree, fixture);
  tree.Write("QDR/QUINDARA.TMP", "left by a failed run\r\n");
  tree.Write("QDR/QUINDARA.BAK", "older backup\r\n");
  tree.Write("BBS.LOG", "+ 24 Dec 26  03:00:00 BBS  earlier line\r\n");
  // A file system without user attributes keeps none to compare.
  ::setxattr(tree.Path("QDR/QUINDARA.DAT").c_str(), "user.DOSATTRIB", "0x20", 4, 0);
}

TEST(DryRun, ChangesNoFileAndShowsWhatARunShows) {
  TempTree dry, real;
  WriteTree(dry, PurgingFixture());
  WriteTree(real, PurgingFixture());
  const auto before = Snapshot(dry.root);

  ProgramResult dryRun = RunRedirected(InBbsTree(dry, {"--dry-run"}));
  ProgramResult realRun = RunRedirected(InBbsTree(real, {}));
  EXPECT_EQ(dryRun.status, 0);
  EXPECT_EQ(dryRun.errors, "");
  EXPECT_EQ(Snapshot(dry.root), before);
  // The same screen up to the closing line, which follows the normal end.
  ASSERT_EQ(realRun.status, 0);
  const std::string closing = "Purged 2 of 5 records; the old data file is kept as QUINDARA.BAK.\r\n";
  ASSERT_GE(realRun.output.size(), closing.size());
  EXPECT_EQ(realRun.output.substr(realRun.output.size() - closing.size()), closing);
  EXPECT_EQ(dryRun.output, realRun.output.substr(0, realRun.output.size() - closing.size()) +
                               "Dry run: 2 of 5 records would be purged; no file was changed.\r\n");
  EXPECT_NE(realRun.output.find("GONE TWO"), std::string::npos);
  // The real run did change the tree it ran on.
  EXPECT_EQ(ReadHostFile(real.Path("QDR/QUINDARA.BAK")), ReadHostFile(dry.Path("QDR/QUINDARA.DAT")));
}

// On a terminal: the screen model of a dry run is that of the real run, with
// the summary on the row where the real run leaves its cursor.
TEST(DryRun, OnATerminalTheScreenIsTheRealRunsWithTheSummaryBelow) {
  constexpr int kCells = 25 * 80 * 2;
  std::string models[2];
  for (int i = 0; i < 2; ++i) {
    TempTree tree, scratch;
    WriteTree(tree, PurgingFixture());
    ProgramOptions options = InBbsTree(tree, i == 0 ? std::vector<std::string>{"-n"} : std::vector<std::string>{});
    options.environment = TestEnvironment(
        {"PURVEK_DRIVES=C=" + tree.root, "TERM=xterm", "PURVEK_SCREEN_DUMP=" + scratch.Path("dump")});
    options.errorsApart = true;
    ProgramResult run = RunInTerminal(options, 25, 80);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(HostFileExists(scratch.Path("dump")));
    models[i] = ReadHostFile(scratch.Path("dump"));
    ASSERT_EQ(models[i].size(), static_cast<std::size_t>(kCells + 3));
  }
  const std::string& dry = models[0];
  const std::string& real = models[1];
  // Both end with their closing line on the same row, the cursor below it.
  ASSERT_EQ(dry.substr(kCells), real.substr(kCells));
  const int closingRow = static_cast<unsigned char>(real[kCells]) - 1;
  ASSERT_EQ(real[kCells + 1], 1);
  const std::string dryLine = "Dry run: 2 of 5 records would be purged; no file was changed.";
  const std::string realLine = "Purged 2 of 5 records; the old data file is kept as QUINDARA.BAK.";
  auto text = [](const std::string& model, std::size_t at) {
    std::string row;
    for (int column = 0; column < 80; ++column) row += model[at + static_cast<std::size_t>(column) * 2];
    return row;
  };
  for (int row = 1; row <= 25; ++row) {
    const std::size_t at = static_cast<std::size_t>((row - 1) * 160);
    if (row != closingRow) {
      EXPECT_EQ(dry.substr(at, 160), real.substr(at, 160)) << "row " << row;
      continue;
    }
    EXPECT_EQ(text(dry, at), dryLine + std::string(80 - dryLine.size(), ' '));
    EXPECT_EQ(text(real, at), realLine + std::string(80 - realLine.size(), ' '));
  }
}

struct CountCase {
  const char* name;
  std::vector<std::string> users;
  std::vector<std::string> lines;  // after the header
  const char* summary;
};

TEST(DryRun, SummaryCountsRecordsNotComments) {
  const std::vector<CountCase> cases = {
      {"one record kept", {"SYSOP"}, DataRecords({"SYSOP"}),
       "Dry run: 0 of 1 record would be purged; no file was changed."},
      {"one record purged", {"SYSOP"}, DataRecords({"GONE"}),
       "Dry run: 1 of 1 record would be purged; no file was changed."},
      {"comments are not records", {"SYSOP"}, {"; one", DataRecord("V1", "GONE"), "; two", DataRecord("V2", "SYSOP")},
       "Dry run: 1 of 2 records would be purged; no file was changed."},
      {"no records at all", {"SYSOP"}, {}, "Dry run: 0 of 0 records would be purged; no file was changed."},
      {"every record purged", {"SYSOP"}, DataRecords({"A", "B", "C"}),
       "Dry run: 3 of 3 records would be purged; no file was changed."},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    BbsFixture fixture;
    fixture.users = c.users;
    fixture.dataLines = c.lines;
    WriteBbsTree(tree, fixture);
    const auto before = Snapshot(tree.root);
    ProgramResult run = RunRedirected(InBbsTree(tree, {"--dry-run"}));
    EXPECT_EQ(run.status, 0);
    const std::string tail = std::string("\r\n") + c.summary + "\r\n";
    ASSERT_GE(run.output.size(), tail.size());
    EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail);
    EXPECT_EQ(Snapshot(tree.root), before);
  }
}

// A dry run opens its inputs as a run does: it meets the same notices and
// refusals, ends as the run ends, and still writes nothing, not even the
// notice's log line.
TEST(DryRun, MeetsTheSameEndsAsARun) {
  struct EndCase {
    const char* name;
    void (*change)(const TempTree&);
    int status;
  };
  const std::vector<EndCase> cases = {
      {"no data file", [](const TempTree& t) { fs::remove(t.Path("QDR/QUINDARA.DAT")); }, 1},
      {"no user file", [](const TempTree& t) { fs::remove(t.Path("BBS/USER.BBS")); }, 1},
      {"a user file that names no one", [](const TempTree& t) { t.Write("BBS/USER.BBS", ""); }, 59},
      {"a data file that is a directory",
       [](const TempTree& t) {
         fs::remove(t.Path("QDR/QUINDARA.DAT"));
         t.MakeDirectory("QDR/QUINDARA.DAT");
       },
       1},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree dry, real;
    for (const TempTree* tree : {&dry, &real}) {
      WriteTree(*tree, PurgingFixture());
      c.change(*tree);
    }
    const auto before = Snapshot(dry.root);
    ProgramResult dryRun = RunRedirected(InBbsTree(dry, {"--dry-run"}));
    ProgramResult realRun = RunRedirected(InBbsTree(real, {}));
    EXPECT_EQ(dryRun.status, c.status);
    EXPECT_EQ(realRun.status, c.status);
    EXPECT_EQ(dryRun.output, realRun.output);
    EXPECT_EQ(dryRun.errors.substr(0, 8), "purvek: ");
    EXPECT_EQ(Snapshot(dry.root), before);
  }
}

TEST(DryRun, ALockedDataFileIsRefusedAsInARun) {
  TempTree tree;
  WriteTree(tree, PurgingFixture());
  LockHolder lock(tree.Path("QDR/QUINDARA.DAT"), LockKind::FlockExclusive);
  ASSERT_TRUE(lock.holding);
  const auto before = Snapshot(tree.root);
  ProgramResult run = RunRedirected(InBbsTree(tree, {"--dry-run"}));
  EXPECT_EQ(run.status, 70);
  EXPECT_NE(run.output.find("Program Error 7000:1006 Occured. . ."), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Dry run:"), std::string::npos);
  EXPECT_EQ(Snapshot(tree.root), before);
}

}  // namespace
