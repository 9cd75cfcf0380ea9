#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "console/console.h"
#include "datafile/datafile.h"
#include "files/files.h"
#include "roster/roster.h"
#include "support/phase_tree.h"

namespace {

using namespace std::string_literals;

// The phases one after the other, as a run calls them, on a small BBS.
PhaseEnd RunPhases(PhaseTree& t) {
  t.FreshRun();
  return RunPhase(t.context, [&] {
    RunContext& c = t.context;
    c.settings = LoadSettings(c.progress, "C:\\QDR");
    c.roster = ScanUserFile(c.progress, c.settings);
    const FilterOutcome outcome = FilterDataFile(c.progress, c.settings, c.roster);
    ReplaceDataFile(c.progress, c.settings, outcome);
  });
}

TEST(PhasesInOrder, AReplacingRunThenACurrentOne) {
  PhaseTree t;
  // Every environment lookup finds nothing, which keeps the result independent of the machine's
  // own variables.
  Host().getenv = [](const char*) -> const char* { return nullptr; };
  t.tree.Write("QDR/QUINDARA.CFG",
               "BBSLOGFILE C:\\BBS\\BBS.LOG\r\nQDRLOG C:\\QDR\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n");
  t.tree.Write("BBS/USER.BBS", UserFileBytes(460, {"ANN ARBOR", "JOHN SMITH"}));
  const std::string header = "QuinDara data file\r\n[VERIFIED]\r\n";
  const std::string kept = DataRecord("V1001", "ANN ARBOR", "1994") + "\r\n" + "; a comment\r\n" +
                           DataRecord("V1003", "JOHN SMITH", "1995") + "\r\n";
  // V1002 and V1004 name callers who are not in USER.BBS, so they go; the comment line stays
  // although it follows a dropped record.
  const std::string data = header + DataRecord("V1001", "ANN ARBOR", "1994") + "\r\n" +
                           DataRecord("V1002", "GONE AWAY", "1994") + "\r\n" + "; a comment\r\n" +
                           DataRecord("V1003", "JOHN SMITH", "1995") + "\r\n" + DataRecord("V1004", "ALSO GONE") + "\r\n";
  t.tree.Write("QDR/QUINDARA.DAT", data);

  const PhaseEnd first = RunPhases(t);
  ASSERT_EQ(first.kind, PhaseEnd::Returned);
  EXPECT_EQ(first.section, 1008);
  EXPECT_EQ(ReadHostFile(t.tree.Path("QDR/QUINDARA.DAT")), header + kept);
  EXPECT_EQ(ReadHostFile(t.tree.Path("QDR/QUINDARA.BAK")), data);
  EXPECT_FALSE(t.tree.Exists("QDR/QUINDARA.TMP"));

  const PhaseEnd second = RunPhases(t);
  ASSERT_EQ(second.kind, PhaseEnd::Returned);
  EXPECT_EQ(ReadHostFile(t.tree.Path("QDR/QUINDARA.DAT")), header + kept);
  // With nothing left to drop, the second run must not renew the backup: it would then hold header
  // + kept, and the two purged records would be lost.
  EXPECT_EQ(ReadHostFile(t.tree.Path("QDR/QUINDARA.BAK")), data);
  EXPECT_FALSE(t.tree.Exists("QDR/QUINDARA.TMP"));
  EXPECT_EQ(FreeFileNumber(), 1);

  const std::string stamp = "+ 05 Mar 09:07:03 Purvek  ";
  // Both runs append to one log: the first four lines come from the first run, the last two from
  // the second.
  EXPECT_EQ(ReadHostFile(t.tree.Path("BBS/BBS.LOG")),
            stamp + "Processing QuinDara Data File\r\n" +                 //
                stamp + "User: GONE AWAY @ V1002  (Purged)\r\n" +         //
                stamp + "User: ALSO GONE @ V1004  (Purged)\r\n" +         //
                stamp + "BackingUp   QUINDARA.DAT  as  QUINDARA.BAK\r\n" +  //
                stamp + "Processing QuinDara Data File\r\n" +             //
                stamp + "QUINDARA.DAT Data File is Current\r\n");
}

// Gathering changes how many openings and writes a run makes, never a byte
// of what lands anywhere: the data file, the backup, the log and the
// redirected screen are the same when every log line and every screen
// operation goes out at once.
TEST(PhasesInOrder, EveryByteIsTheSameWithAndWithoutGathering) {
  struct Landed {
    std::string data, backup, log, screen;
  };
  auto run = [](bool gather) {
    PhaseTree t;
    Host().getenv = [](const char*) -> const char* { return nullptr; };
    // Enough drops that the log's batches fill more than once.
    WriteTreeWithDrops(t.tree, 300, 6000, "555-0100 14400");
    t.FreshRun();
    RunContext& c = t.context;
    ConsoleState& console = c.progress.console;
    console.kind = ScreenKind::Redirected;
    console.view.gather = gather;
    c.progress.log.gather = gather;
    const PhaseEnd end = RunPhase(c, [&] {
      c.settings = LoadSettings(c.progress, "C:\\QDR");
      c.roster = ScanUserFile(c.progress, c.settings);
      ReplaceDataFile(c.progress, c.settings, FilterDataFile(c.progress, c.settings, c.roster));
    });
    EXPECT_EQ(end.kind, PhaseEnd::Returned);
    FlushConsole(console);
    return Landed{ReadHostFile(t.tree.Path("QDR/QUINDARA.DAT")), ReadHostFile(t.tree.Path("QDR/QUINDARA.BAK")),
                  t.Log(), t.screenBytes};
  };
  const Landed gathered = run(true), direct = run(false);
  EXPECT_GT(gathered.log.size(), 2 * 65536u);
  EXPECT_TRUE(gathered.data == direct.data);
  EXPECT_TRUE(gathered.backup == direct.backup);
  EXPECT_TRUE(gathered.log == direct.log);
  EXPECT_TRUE(gathered.screen == direct.screen);
  EXPECT_GT(gathered.screen.size(), 6000u * 50);
}

// The data file, the copy and the backup are each found once: a replacing
// run reads the data directory's names only where it searches (for the
// configuration, the data file, a copy left over, an old backup), where the
// copy's name is cleared, and once more for the backup's name after an old
// backup went; the later steps act on the entries they found. The copy and
// the backup take the directory's letter case.
TEST(PhasesInOrder, TheDataDirectoryIsSearchedOnlyWhereTheRunLooksForAFile) {
  const struct {
    const char* name;
    bool lowerCase, oldBackup;
    int listings;
  } cases[] = {
      // The copy's search and the clearing of its name, the backup's search.
      {"upper case, no old backup", false, false, 3},
      // The old backup is found by its spelling; once it went, its name is
      // looked for again.
      {"upper case, an old backup", false, true, 3},
      // The configuration's and the data file's spelling are searched for
      // once each as well; the data file is not looked for again.
      {"lower case, no old backup", true, false, 5},
      {"lower case, an old backup", true, true, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PhaseTree t;
    Host().getenv = [](const char*) -> const char* { return nullptr; };
    auto name = [&](std::string upper) {
      if (c.lowerCase) {
        for (char& ch : upper) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      return "QDR/" + upper;
    };
    t.tree.Write(name("QUINDARA.CFG"), "BBSLOGFILE C:\\BBS\\BBS.LOG\r\nQDRLOG C:\\QDR\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n");
    t.tree.Write("BBS/USER.BBS", UserFileBytes(240, {"ANN ARBOR"}));
    const std::string data = "QuinDara data file\r\n[VERIFIED]\r\n" + DataRecord("V1001", "ANN ARBOR", "1994") +
                             "\r\n" + DataRecord("V1002", "GONE AWAY", "1994") + "\r\n";
    t.tree.Write(name("QUINDARA.DAT"), data);
    if (c.oldBackup) t.tree.Write(name("QUINDARA.BAK"), "older\r\n");
    const std::string dataDirectory = t.tree.Path("QDR");
    int listings = 0;
    auto list = Host().listDirectory;
    Host().listDirectory = [&](const char* path, std::vector<std::string>* names) {
      if (dataDirectory == path) ++listings;
      return list(path, names);
    };
    ASSERT_EQ(RunPhases(t).kind, PhaseEnd::Returned);
    EXPECT_EQ(listings, c.listings);
    EXPECT_EQ(ReadHostFile(t.tree.Path(name("QUINDARA.BAK"))), data);
    EXPECT_NE(ReadHostFile(t.tree.Path(name("QUINDARA.DAT"))), data);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dataDirectory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = c.lowerCase
                                                  ? std::vector<std::string>{"quindara.bak", "quindara.cfg", "quindara.dat"}
                                                  : std::vector<std::string>{"QUINDARA.BAK", "QUINDARA.CFG", "QUINDARA.DAT"};
    EXPECT_EQ(names, expected);
  }
}

}  // namespace
