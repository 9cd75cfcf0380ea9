#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>

#include "datafile/datafile.h"
#include "console/console.h"
#include "files/files.h"
#include "replacement/replacement.h"
#include "roster/roster.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"
#include "support/open_file_probe.h"
#include "support/phase_tree.h"
#include "support/run_state.h"

namespace {

using namespace std::string_literals;

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

struct FilterTest : ::testing::Test {
  PhaseTree t;
  FilterOutcome outcome;
  FilterTest() {
    t.context.settings.dataFile = "C:\\QDR\\QUINDARA.DAT";
    SetRoster("JOHN SMITH\0ANN\0"s);
  }
  void SetRoster(std::string names) {
    t.context.roster = UserRoster(std::move(names));
  }
  PhaseEnd Filter() {
    return RunPhase(t.context, [&] { outcome = FilterDataFile(t.context.progress, t.context.settings, t.context.roster); });
  }
  // The copy as it stands once the run closes it (the filter leaves it open
  // for the replacement).
  std::string Temp() const {
    CloseAllFiles();
    return ReadHostFile(t.tree.Path("QDR/QUINDARA.TMP"));
  }
};

TEST_F(FilterTest, DataLinesAndTheirFate) {
  const struct {
    std::string line;
    const char* purgeMessage;  // nullptr: kept
  } records[] = {
      {DataRecord("X123", "JOHN SMITH", "555-1234 anything"), nullptr},
      {DataRecord("X124", "SMITH"), nullptr},  // a substring of an entry
      {DataRecord("X125", "N S"), nullptr},
      {DataRecord("X126", "John Smith"), "User: John Smith @ X126  (Purged)"},
      {DataRecord("X127", "JOHN DOE"), "User: JOHN DOE @ X127  (Purged)"},
      {";X123       GONE USER", nullptr},  // a comment is always kept
      {" ;X123      GONE USER", "User: GONE USER @   (Purged)"},
      {"", nullptr},               // an empty name is in every non-empty roster
      {"[VERIFIED]", nullptr},     // a second marker is an ordinary record
      {"X123ABCDEFGHBART", "User: BART @  (Purged)"},
      {DataRecord("X128", " ANN "), nullptr},
      {"X129        \tANN", "User: ?ANN @ X129  (Purged)"},  // a tab is part of the name, shown as "?" in the log
      // Control bytes of the name and of the first field: "?" in the log.
      {"X\x1B[2J\x7F      \x1B]0;T\x07", "User: ?]0;T? @ X?[2J?  (Purged)"},
      {"ANN", nullptr},  // 12 columns or fewer: the empty name
  };
  // The marker line is header whatever its name columns hold.
  std::vector<std::string> data = {"QuinDara verification data", DataRecord("HEADER", "NOT A USER"),
                                   DataRecord("[VERIFIED]", "NOT A USER EITHER")};
  std::vector<std::string> kept = data;
  std::vector<std::string> log;
  for (const auto& r : records) {
    data.push_back(r.line);
    if (r.purgeMessage) log.push_back("+ 05 Mar 09:07:03 Purvek  "s + r.purgeMessage);
    else kept.push_back(r.line);
  }
  t.tree.Write("QDR/QUINDARA.DAT", Lines(data));
  const PhaseEnd end = Filter();
  ASSERT_EQ(end.kind, PhaseEnd::Returned);
  EXPECT_EQ(end.section, 1008);
  EXPECT_TRUE(Purged(outcome));
  EXPECT_EQ(outcome.tempFile, "C:\\QDR\\QUINDARA.TMP");
  // Both stay open for the replacement.
  EXPECT_TRUE(IsFileOpen(outcome.dataNumber));
  EXPECT_TRUE(IsFileOpen(outcome.tempNumber));
  EXPECT_NE(outcome.dataNumber, outcome.tempNumber);
  EXPECT_EQ(Temp(), Lines(kept));
  EXPECT_EQ(t.LogLines(), log);
  EXPECT_EQ(ReadHostFile(t.tree.Path("QDR/QUINDARA.DAT")), Lines(data));  // only read
}

// A held log line falls due while the copy's block is being written to a
// disk that stalls, and the next read of the data file stalls too: the log
// goes out right after the write, not after the read.
TEST_F(FilterTest, ALineDueDuringAStalledCopyWriteGoesOutRightAfterIt) {
  SetRoster("ANN\0"s);
  const std::string header = "[VERIFIED]\r\n";
  const std::string kept = DataRecord("V1", "ANN") + "\r\n";
  // The kept line whose copy fills the first block of the copy.
  std::size_t keptLines = 1;
  while (header.size() + keptLines * kept.size() < 65536) ++keptLines;
  // Two dropped lines whose bytes put that line's end half a line before the
  // end of the data file's second read-ahead block: the next line needs a read.
  const std::size_t dropped = 131072 - header.size() - keptLines * kept.size() - kept.size() / 2;
  auto droppedLine = [](const std::string& first, std::size_t length) {
    std::string line = DataRecord(first, "GONE USER");
    return line + std::string(length - line.size() - 2, 'x') + "\r\n";
  };
  std::string data = header + droppedLine("V0", dropped / 2) + droppedLine("V9", dropped - dropped / 2);
  for (std::size_t i = 0; i < keptLines + 200; ++i) data += kept;
  t.tree.Write("QDR/QUINDARA.DAT", data);

  // The entries below see this test's locals: the table goes back before
  // they go, and the files the filter left open are closed first.
  const HostCalls before = Host();
  std::uint64_t steady = 5'000'000'000u;
  Host().monotonicNanoseconds = [&steady] { return steady; };
  Host().monotonicTickNanoseconds = [] { return std::uint64_t{0}; };
  int tempFd = -1, dataFd = -1;
  std::uint64_t logOpenedAt = 0, copyWrittenAt = 0;
  Host().open = [&, open = Host().open](const char* path, int flags, std::uint32_t mode) {
    const int fd = open(path, flags, mode);
    const std::string_view name(path);
    if (name.ends_with("QUINDARA.TMP")) tempFd = fd;
    if (name.ends_with("QUINDARA.DAT")) dataFd = fd;
    if (name.ends_with("BBS.LOG") && logOpenedAt == 0) logOpenedAt = steady;
    return fd;
  };
  Host().write = [&, write = Host().write](int fd, const void* bytes, std::size_t count) {
    const std::int64_t written = write(fd, bytes, count);
    if (fd == tempFd && copyWrittenAt == 0) copyWrittenAt = steady += 2'000'000'000u;
    return written;
  };
  Host().read = [&, read = Host().read](int fd, void* bytes, std::size_t count) {
    const std::int64_t got = read(fd, bytes, count);
    if (fd == dataFd && copyWrittenAt != 0) steady += 3'000'000'000u;
    return got;
  };
  const PhaseEnd end = Filter();
  CloseAllFiles();
  Host() = before;
  ASSERT_EQ(end.kind, PhaseEnd::Returned);
  ASSERT_NE(copyWrittenAt, 0u);
  // The lines were made at 5 s, due at 6 s; the copy's write ended at 7 s.
  EXPECT_EQ(logOpenedAt, copyWrittenAt);
}

TEST_F(FilterTest, AnEmptyRosterDropsEveryRecordButComments) {
  SetRoster("");
  t.tree.Write("QDR/QUINDARA.DAT", Lines({"[VERIFIED]", "", "ANN", ";kept", DataRecord("V1", "ANN")}));
  ASSERT_EQ(Filter().kind, PhaseEnd::Returned);
  EXPECT_EQ(Temp(), Lines({"[VERIFIED]", ";kept"}));
  const std::string stamp = "+ 05 Mar 09:07:03 Purvek  ";
  EXPECT_EQ(t.LogLines(), (std::vector<std::string>{stamp + "User:  @  (Purged)", stamp + "User:  @  (Purged)",
                                                    stamp + "User: ANN @ V1  (Purged)"}));
}

TEST_F(FilterTest, WithoutAMarkerEverythingIsHeader) {
  const std::vector<std::string> data = {"[verified]", DataRecord("X1", "GONE"), "[VERI F]"};
  t.tree.Write("QDR/QUINDARA.DAT", Lines(data) + "\x1A\x1A\x1A");
  ASSERT_EQ(Filter().kind, PhaseEnd::Returned);
  EXPECT_FALSE(Purged(outcome));
  EXPECT_EQ(Temp(), Lines(data));
  EXPECT_EQ(t.Row(3, 28, 50), std::string(50, ' '));
  EXPECT_EQ(t.Log(), "");
}

TEST_F(FilterTest, DroppedNamesCollectDownwardFromRowThree) {
  SetRoster("ANN\0"s);
  t.tree.Write("QDR/QUINDARA.DAT",
               Lines({"[VERIFIED]", DataRecord("A", "GONE ONE"), DataRecord("B", "ANN"), DataRecord("C", "GONE TWO"),
                      DataRecord("D", "ANN")}));
  ASSERT_EQ(Filter().kind, PhaseEnd::Returned);
  EXPECT_EQ(t.Row(3, 1, 27), "    Scanning QUINDARA.DAT: ");
  EXPECT_EQ(t.Attribute(3, 5), 0x0B);
  EXPECT_EQ(t.Row(3, 28, 46), "GONE ONE" + std::string(29, ' ') + " (purged)");
  EXPECT_EQ(t.Attribute(3, 28), 0x0F);
  EXPECT_EQ(t.Attribute(3, 65), 0x0C);
  EXPECT_EQ(t.Attribute(3, 73), 0x0C);
  // ANN was shown on row 4 and overwritten by the next name; the last ANN
  // stands on row 5 without a mark.
  EXPECT_EQ(t.Row(4, 28, 46), "GONE TWO" + std::string(29, ' ') + " (purged)");
  EXPECT_EQ(t.Row(5, 28, 50), "ANN" + std::string(47, ' '));
}

TEST_F(FilterTest, TheListStartsAgainAfterTheTwentySecondMark) {
  SetRoster("ANN\0"s);
  std::vector<std::string> data = {"[VERIFIED]"};
  for (int i = 1; i <= 23; ++i) data.push_back(DataRecord("V" + std::to_string(i), "GONE " + std::to_string(i)));
  data.push_back(DataRecord("V24", "ANN"));  // kept: shown on the row after the last mark
  t.tree.Write("QDR/QUINDARA.DAT", Lines(data));
  MoveCursor(t.context.progress.console, 1, 1);
  WriteText(t.context.progress.console, "TITLE");
  t.context.progress.options.purgeLimit = {PurgeLimit::Kind::Percent, 100};
  ASSERT_EQ(Filter().kind, PhaseEnd::Returned);
  EXPECT_EQ(t.Row(1, 1, 5), "TITLE");
  EXPECT_EQ(t.Row(3, 1, 27), "    Scanning QUINDARA.DAT: ");
  EXPECT_EQ(t.Attribute(3, 5), 0x0B);
  EXPECT_EQ(t.Row(3, 28, 46), "GONE 23" + std::string(30, ' ') + " (purged)");
  EXPECT_EQ(t.Row(4, 28, 50), "ANN" + std::string(47, ' '));
  for (int row = 5; row <= 25; ++row) {
    EXPECT_EQ(t.Row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(t.Attribute(row, 1), 0x0C) << row;  // wiped in light red
  }
  EXPECT_EQ(t.LogLines().size(), 23u);
}

TEST_F(FilterTest, AMissingDataFileStopsWithItsNoticeAndLogsIt) {
  for (const char* path : {"", "C:\\QDR\\QUINDARA.DAT"}) {
    t.context.settings.dataFile = path;
    t.tree.Write("BBS.LOG", "");
    const PhaseEnd end = Filter();
    ASSERT_EQ(end.kind, PhaseEnd::Ended) << path;
    EXPECT_EQ(end.status, kExitNotice);
    EXPECT_EQ(end.section, 1006);
    EXPECT_EQ(t.Row(3, 28, 35), " *  QUINDARA.DAT FILE NOT FOUND  * ");
    EXPECT_EQ(t.Attribute(3, 28), 0x0C);
    EXPECT_EQ(t.LogLines(), (std::vector<std::string>{"+ 05 Mar 09:07:03 Purvek   *  QUINDARA.DAT FILE NOT FOUND  * "}));
    EXPECT_FALSE(t.tree.Exists("QDR/QUINDARA.TMP"));
  }
}

TEST_F(FilterTest, AnOldTemporaryFileIsReplaced) {
  t.tree.Write("QDR/QUINDARA.TMP", "left by a failed run, and longer than the new copy\r\n");
  t.tree.Write("QDR/QUINDARA.DAT", "H\r\n");
  ASSERT_EQ(Filter().kind, PhaseEnd::Returned);
  EXPECT_EQ(Temp(), "H\r\n");
}

TEST_F(FilterTest, AnEmptyDataFileFailsOnTheFirstRead) {
  for (const char* bytes : {"", "\x1A", "\x1A\x1A\x1A"}) {
    t.tree.Write("QDR/QUINDARA.DAT", bytes);
    const PhaseEnd end = Filter();
    ASSERT_EQ(end.kind, PhaseEnd::Failed);
    EXPECT_EQ(end.code, 62);
    EXPECT_EQ(end.section, 1007);
    CloseAllFiles();
    EXPECT_EQ(Temp(), "");  // the phase leaves it, empty; the error trap deletes it
  }
}

TEST_F(FilterTest, TheCopyIsNoWiderThanTheDataFileAndIdentityIsRecorded) {
  namespace fs = std::filesystem;
  t.tree.Write("QDR/QUINDARA.DAT", "H\r\n");
  fs::permissions(t.tree.Path("QDR/QUINDARA.DAT"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(Filter().kind, PhaseEnd::Returned);
  EXPECT_EQ(fs::status(t.tree.Path("QDR/QUINDARA.TMP")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(t.context.progress.createdCopy, "C:\\QDR\\QUINDARA.TMP");
  EXPECT_TRUE(outcome.dataIdentity.known);
  EXPECT_EQ(outcome.dataIdentity, IdentityOfPath("C:\\QDR\\QUINDARA.DAT"));
  EXPECT_EQ(outcome.dataIdentity.size, 3);
}

// A data file marked read-only, by DOS or by its mode: the copy carries
// neither mark while the filter writes it, so a copy that a failure leaves
// behind never stops the next run.
TEST_F(FilterTest, AReadOnlyDataFileGivesAWritableCopy) {
  for (bool byDos : {true, false}) {
    SCOPED_TRACE(byDos ? "user.DOSATTRIB 0x01" : "mode 0444");
    t.tree.Write("QDR/QUINDARA.DAT", Lines({"[VERIFIED]", DataRecord("V1", "ANN"), DataRecord("V2", "GONE")}));
    if (byDos) SetDosAttrib(t.tree.Path("QDR/QUINDARA.DAT"), "0x01");
    else SetPermissions(t.tree.Path("QDR/QUINDARA.DAT"), 0444);
    ASSERT_EQ(Filter().kind, PhaseEnd::Returned);
    // As a crash would leave it.
    struct stat copy {};
    ASSERT_EQ(::stat(t.tree.Path("QDR/QUINDARA.TMP").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 0777, 0644u);
    char value[16];
    EXPECT_LT(::getxattr(t.tree.Path("QDR/QUINDARA.TMP").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    ResetFileServices();
    // The next run deletes it and copies again.
    ASSERT_EQ(Filter().kind, PhaseEnd::Returned);
    EXPECT_EQ(Temp(), Lines({"[VERIFIED]", DataRecord("V1", "ANN")}));
    SetPermissions(t.tree.Path("QDR/QUINDARA.DAT"), 0644);
    SetDosAttrib(t.tree.Path("QDR/QUINDARA.DAT"), "0x20");
  }
}

// A left-over copy the filter could not delete is not this run's: the trap
// leaves it alone.
TEST_F(FilterTest, ALeftOverCopyIsNotThisRunsCopy) {
  t.tree.Write("QDR/QUINDARA.DAT", "H\r\n");
  t.tree.Write("QDR/QUINDARA.TMP", "left over\r\n");
  SetDosAttrib(t.tree.Path("QDR/QUINDARA.TMP"), "0x01");
  const PhaseEnd end = Filter();
  ASSERT_EQ(end.kind, PhaseEnd::Failed);
  EXPECT_EQ(end.code, 75);
  EXPECT_EQ(end.section, 1006);
  EXPECT_EQ(t.context.progress.createdCopy, "");
}

// Lines ended by LF alone, by LF CR or by CR alone are filtered as their
// CR LF twin is, and the copy ends every line in CR LF.
TEST_F(FilterTest, LinesEndedTheLinuxWayAreFilteredLikeTheirCrLfTwin) {
  const std::vector<std::string> lines = {"QuinDara verification data", "[VERIFIED]", DataRecord("V1", "ANN"),
                                          DataRecord("V2", "GONE USER"), ";comment", DataRecord("V3", "JOHN SMITH")};
  const std::string expected = Lines({lines[0], lines[1], lines[2], lines[4], lines[5]});
  for (const char* end : {"\r\n", "\n", "\n\r", "\r"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(end)));
    std::string data;
    for (const std::string& line : lines) data += line + end;
    t.tree.Write("QDR/QUINDARA.DAT", data);
    t.tree.Write("BBS.LOG", "");
    ASSERT_EQ(Filter().kind, PhaseEnd::Returned);
    EXPECT_TRUE(Purged(outcome));
    EXPECT_EQ(Temp(), expected);
    EXPECT_EQ(t.LogLines(), std::vector<std::string>{"+ 05 Mar 09:07:03 Purvek  User: GONE USER @ V2  (Purged)"});
  }
}

}  // namespace
