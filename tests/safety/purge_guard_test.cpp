// Whole runs over the nights on which a purge would cost a sysop records
// for good: a user file cut short or of another BBS's format, a user file
// that holds a few of many users, a purge of most of the data file. None of
// them drops a record unasked, a dry run ends as the real run does, and a
// run that gave up after its purge lines says so in the log.
#include <errno.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "support/child_run.h"
#include "support/file_faults.h"
#include "support/replacing_tree.h"

namespace fs = std::filesystem;

namespace {

constexpr char kEarlierLog[] = "an earlier line\r\n";

// Every file of a tree with its bytes, to show that a run touched nothing.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), root).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// A BBS of `kept` users with a record each, and `gone` records of users the
// user file no longer holds; the log holds one earlier line.
BbsFixture Night(int kept, int gone) {
  BbsFixture fixture;
  std::vector<std::string> names;
  for (int i = 0; i < kept; ++i) fixture.users.push_back("USER " + std::to_string(100 + i));
  if (fixture.users.empty()) fixture.users.push_back("SYSOP");
  for (int i = 0; i < kept; ++i) names.push_back(fixture.users[static_cast<std::size_t>(i)]);
  for (int i = 0; i < gone; ++i) names.push_back("GONE " + std::to_string(100 + i));
  fixture.dataLines = DataRecords(names);
  return fixture;
}

void BuildNight(const TempTree& tree, const BbsFixture& fixture) {
  WriteBbsTree(tree, fixture);
  tree.Write(kBackupFile, kOlderBackup);
  tree.Write(kLogFile, kEarlierLog);
}

// ---- User files cut short or of another format ---------------------------

struct UserFileCase {
  const char* name;
  std::string (*userFile)(const std::string& whole);
  int status;
  int section;           // 0: the run ends normally
  const char* saysWhy;   // on standard error
};
void PrintTo(const UserFileCase& c, std::ostream* os) { *os << c.name; }

class DamagedUserFile : public ::testing::TestWithParam<UserFileCase> {};

// Twenty users, 22 records: a whole user file purges the two gone ones; a
// damaged one decides nothing, and the data file stays byte for byte.
TEST_P(DamagedUserFile, DecidesNoPurge) {
  const UserFileCase& c = GetParam();
  const BbsFixture fixture = Night(20, 2);
  TempTree tree;
  BuildNight(tree, fixture);
  const std::string whole = ContentAt(tree.root, "BBS/USER.BBS");
  const std::string data = ContentAt(tree.root, kDataFile);
  tree.Write("BBS/USER.BBS", c.userFile(whole));
  const ChildRun run = RunPurvekInChild(tree.root);
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_NE(run.output.find(c.saysWhy), std::string::npos) << run.output;
  const std::string log = ContentAt(tree.root, kLogFile);
  if (c.section == 0) {
    EXPECT_NE(ContentAt(tree.root, kDataFile), data);
    EXPECT_EQ(ContentAt(tree.root, kBackupFile), data);
    EXPECT_EQ(log.find("Purge abandoned"), std::string::npos) << log;
    return;
  }
  EXPECT_NE(run.output.find(ProgramErrorLine(c.status, c.section)), std::string::npos) << run.output;
  EXPECT_EQ(ContentAt(tree.root, kDataFile), data);
  EXPECT_EQ(ContentAt(tree.root, kBackupFile), kOlderBackup);
  EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
  EXPECT_EQ(log.substr(0, sizeof kEarlierLog - 1), kEarlierLog);
  // Refused before the data file was read, no purge line was made and none
  // is taken back; refused by the purge guard, they are.
  const bool purgeLines = log.find("(Purged)") != std::string::npos;
  EXPECT_EQ(purgeLines, c.section == 1008) << log;
  EXPECT_EQ(log.find("Purge abandoned") != std::string::npos, purgeLines) << log;
}

INSTANTIATE_TEST_SUITE_P(
    UserFiles, DamagedUserFile,
    ::testing::Values(
        // 3.5 of the 20 records: the BBS was writing it, or a copy stopped.
        UserFileCase{"CutInsideARecord", [](const std::string& whole) { return whole.substr(0, 840); }, 59, 1004,
                     "is cut short or of another format: its 840 bytes are no whole number of 240-byte records"},
        // Another BBS's 1,000-byte records with a 'C' at offset 161: 1,340-byte
        // records by this system's rule.
        UserFileCase{"AnotherFormatsRecords",
                     [](const std::string&) {
                       std::string file(20 * 1000, '\0');
                       for (std::size_t at = 0; at < file.size(); at += 1000) {
                         file.replace(at, 8, "USER 100");
                         file[at + 161] = 'C';
                       }
                       return file;
                     },
                     59, 1004, "its 20000 bytes are no whole number of 1340-byte records"},
        // A whole user file holding only its first record: 21 of 22 to go.
        UserFileCase{"OneRecordOfMany", [](const std::string& whole) { return whole.substr(0, 240); }, 59, 1008,
                     "purvek: Program Error 5900:1008: the run would purge 21 of 22 records, more than half, as the "
                     "user file C:\\BBS\\USER.BBS named 1 user; QUINDARA.DAT was left as it was (check the user "
                     "file; when it is right, --max-purge=100% allows the purge)\n"},
        UserFileCase{"WholeFile", [](const std::string& whole) { return whole; }, 0, 0,
                     "Purged 2 of 22 records; the old data file is kept as QUINDARA.BAK."}),
    [](const ::testing::TestParamInfo<UserFileCase>& param) { return std::string(param.param.name); });

// ---- The purge guard -------------------------------------------------------

struct GuardCase {
  const char* name;
  int kept, gone;
  std::vector<std::string> options;
  int status;            // 0, 59 (the guard) or 2 (a malformed option)
  const char* limitWords;  // the refusal's words for the limit in force
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class PurgeGuard : public ::testing::TestWithParam<GuardCase> {};

// The real run and a dry run beside it end alike: both pass, or both stop
// with the guard's 59 at the start of section 1008, or both refuse the
// option before anything is drawn. A refused run leaves every file as it was.
TEST_P(PurgeGuard, RealAndDryRunEndAlike) {
  const GuardCase& c = GetParam();
  const BbsFixture fixture = Night(c.kept, c.gone);
  for (const bool dry : {false, true}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    TempTree tree;
    BuildNight(tree, fixture);
    const auto before = Snapshot(tree.root);
    std::vector<std::string> arguments = c.options;
    if (dry) arguments.insert(arguments.begin(), "--dry-run");
    arguments.push_back("C:\\QDR");
    const ChildRun run = RunPurvekInChild(tree.root, arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    if (c.status == 2) {
      // One line, nothing drawn, no file touched.
      EXPECT_EQ(run.output.rfind("purvek: malformed option \"", 0), 0u) << run.output;
      EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
      EXPECT_EQ(Snapshot(tree.root), before);
      continue;
    }
    const int records = c.kept + c.gone;
    if (c.status == 59) {
      EXPECT_NE(run.output.find(ProgramErrorLine(59, 1008)), std::string::npos) << run.output;
      // The users the user file named: the kept ones, or the sysop alone.
      const int users = std::max(c.kept, 1);
      const std::string why = "purvek: Program Error 5900:1008: the run would purge " + std::to_string(c.gone) +
                              " of " + std::to_string(records) + (records == 1 ? " record, " : " records, ") +
                              c.limitWords + ", as the user file C:\\BBS\\USER.BBS named " + std::to_string(users) +
                              (users == 1 ? " user" : " users") +
                              "; QUINDARA.DAT was left as it was (check the user file; when it is right, "
                              "--max-purge=100% allows the purge)\n";
      EXPECT_NE(run.output.find(why), std::string::npos) << run.output;
      EXPECT_EQ(ContentAt(tree.root, kDataFile), before.at(kDataFile));
      EXPECT_EQ(ContentAt(tree.root, kBackupFile), kOlderBackup);
      EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
      continue;
    }
    EXPECT_EQ(run.output.find("Program Error"), std::string::npos) << run.output;
    if (dry || c.gone == 0) {
      EXPECT_EQ(ContentAt(tree.root, kDataFile), before.at(kDataFile));
    } else {
      EXPECT_EQ(ContentAt(tree.root, kBackupFile), before.at(kDataFile));
      EXPECT_NE(ContentAt(tree.root, kDataFile), before.at(kDataFile));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, PurgeGuard,
    ::testing::Values(
        // The default: more than half, and more than 10.
        GuardCase{"TenOfTenIsUnderTheFloor", 0, 10, {}, 0, ""},
        GuardCase{"ElevenOfElevenPassTheFloor", 0, 11, {}, 59, "more than half"},
        GuardCase{"ElevenOfTwentyTwoIsHalf", 11, 11, {}, 0, ""},
        GuardCase{"ElevenOfTwentyOneIsMoreThanHalf", 10, 11, {}, 59, "more than half"},
        GuardCase{"TwelveOfTwentyTwo", 10, 12, {}, 59, "more than half"},
        GuardCase{"NothingToPurge", 12, 0, {}, 0, ""},
        // A count, without the floor.
        GuardCase{"CountAtTheLimit", 0, 11, {"--max-purge=11"}, 0, ""},
        GuardCase{"CountOneOver", 0, 11, {"--max-purge=10"}, 59, "more than 10"},
        GuardCase{"CountBelowTheFloor", 26, 4, {"--max-purge=3"}, 59, "more than 3"},
        GuardCase{"CountZeroWithADrop", 4, 1, {"--max-purge=0"}, 59, "more than 0"},
        GuardCase{"CountZeroWithoutDrops", 4, 0, {"--max-purge=0"}, 0, ""},
        GuardCase{"CountWithLeadingZeros", 0, 12, {"--max-purge=0012"}, 0, ""},
        // A percentage: N x 100 > P x M refuses, without the floor.
        GuardCase{"PercentAtTheLimit", 8, 2, {"--max-purge=20%"}, 0, ""},
        GuardCase{"PercentOver", 7, 3, {"--max-purge=20%"}, 59, "more than 20%"},
        GuardCase{"PercentZero", 9, 1, {"--max-purge=0%"}, 59, "more than 0%"},
        GuardCase{"HundredPercentLiftsTheGuard", 0, 12, {"--max-purge=100%"}, 0, ""},
        // Given twice, the last one counts.
        GuardCase{"LastOfTwoLifts", 0, 12, {"--max-purge=5", "--max-purge=100%"}, 0, ""},
        GuardCase{"LastOfTwoRefuses", 0, 12, {"--max-purge=100%", "--max-purge=5"}, 59, "more than 5"},
        // Malformed: a usage error.
        GuardCase{"Empty", 0, 12, {"--max-purge="}, 2, ""},
        GuardCase{"WithoutValue", 0, 12, {"--max-purge"}, 2, ""},
        GuardCase{"Letters", 0, 12, {"--max-purge=all"}, 2, ""},
        GuardCase{"Negative", 0, 12, {"--max-purge=-1"}, 2, ""},
        GuardCase{"PercentOver100", 0, 12, {"--max-purge=101%"}, 2, ""},
        GuardCase{"PercentAlone", 0, 12, {"--max-purge=%"}, 2, ""},
        GuardCase{"TwoPercentSigns", 0, 12, {"--max-purge=5%%"}, 2, ""},
        GuardCase{"ABlankBefore", 0, 12, {"--max-purge= 5"}, 2, ""},
        GuardCase{"AFraction", 0, 12, {"--max-purge=1.5"}, 2, ""},
        GuardCase{"MalformedAfterAGoodOne", 0, 12, {"--max-purge=100%", "--max-purge=x"}, 2, ""}),
    [](const ::testing::TestParamInfo<GuardCase>& param) { return std::string(param.param.name); });

// ---- The log of a run that gave up after its purge lines ------------------

std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(log.substr(at));  // a torn last line
      break;
    }
    lines.push_back(log.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A data file larger than one block read ahead: its first record is gone,
// so a purge line is made before the second block is read.
BbsFixture TwoBlockNight() {
  BbsFixture fixture = Night(1, 0);
  fixture.dataLines.insert(fixture.dataLines.begin(), DataRecord("V0", "GONE EARLY"));
  for (int i = 0; i < 1500; ++i) fixture.dataLines.push_back(DataRecord("V" + std::to_string(2000 + i), "USER 100"));
  return fixture;
}

struct AbandonCase {
  const char* name;
  BbsFixture (*fixture)();
  void (*inject)();
  int status, section;
};
void PrintTo(const AbandonCase& c, std::ostream* os) { *os << c.name; }

class AbandonedPurge : public ::testing::TestWithParam<AbandonCase> {};

// The purge lines stand in the log, and right after them the line that says
// none of it happened; the data file is as it was.
TEST_P(AbandonedPurge, TheLogEndsWithTheAbandonedLine) {
  const AbandonCase& c = GetParam();
  TempTree tree;
  BuildNight(tree, c.fixture());
  const std::string data = ContentAt(tree.root, kDataFile);
  const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, c.inject);
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_NE(run.output.find(ProgramErrorLine(c.status, c.section)), std::string::npos) << run.output;
  EXPECT_EQ(ContentAt(tree.root, kDataFile), data);
  EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
  const std::vector<std::string> lines = LogLines(ContentAt(tree.root, kLogFile));
  ASSERT_GE(lines.size(), 3u);
  const std::string report = std::to_string(c.status % 100) + "00:" + std::to_string(c.section);
  const std::string& last = lines.back();
  EXPECT_TRUE(last.ends_with("Purvek  Purge abandoned: Program Error " + report + "; QUINDARA.DAT left as it was"))
      << last;
  EXPECT_NE(lines[lines.size() - 2].find("(Purged)"), std::string::npos) << lines[lines.size() - 2];
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AbandonedPurge,
    ::testing::Values(
        // The second block of the data file cannot be read.
        AbandonCase{"ReadFailsInTheLineLoop", TwoBlockNight,
                    [] {
                      auto read = Host().read;
                      auto calls = std::make_shared<int>(0);
                      Host().read = [read, calls](int fd, void* buffer, size_t count) -> ssize_t {
                        const std::string path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
                        if (path.ends_with("/QUINDARA.DAT") && ++*calls == 2) {
                          errno = EIO;
                          return -1;
                        }
                        return read(fd, buffer, count);
                      };
                    },
                    75, 1007},
        // The purge guard itself.
        AbandonCase{"PurgeGuard", [] { return Night(0, 12); }, nullptr, 59, 1008},
        // The old backup cannot be deleted.
        AbandonCase{"ReadOnlyOldBackup", [] { return Night(5, 2); },
                    [] {
                      auto unlink = Host().unlink;
                      Host().unlink = [unlink](const char* path) {
                        if (std::string_view(path).ends_with("/QUINDARA.BAK")) {
                          errno = EACCES;
                          return -1;
                        }
                        return unlink(path);
                      };
                    },
                    75, 1008}),
    [](const ::testing::TestParamInfo<AbandonCase>& param) { return std::string(param.param.name); });

// A run that ends normally, or one that stops before its purge lines, gives
// no such line.
TEST(AbandonedPurge, NoLineWithoutPurgeLinesOrAfterTheReplacement) {
  for (const bool replaced : {true, false}) {
    TempTree tree;
    BuildNight(tree, Night(5, replaced ? 2 : 0));
    if (!replaced) tree.Write("BBS/USER.BBS", ContentAt(tree.root, "BBS/USER.BBS") + "X");
    const ChildRun run = RunPurvekInChild(tree.root);
    EXPECT_EQ(run.status, replaced ? 0 : 59) << run.output;
    EXPECT_EQ(ContentAt(tree.root, kLogFile).find("Purge abandoned"), std::string::npos);
  }
}

// The held lines go out before the copy is created: a log that they create
// takes the letter case of its directory as it was, not as the copy left it.
// Here quindara.dat and NOTES.TXT tie, which gives upper case; the copy
// quindara.tmp would have tipped it to lower case.
TEST(HeldLines, GoOutBeforeTheCopyIsCreated) {
  TempTree tree;
  BuildNight(tree, Night(3, 1));
  tree.MakeDirectory("CFG");
  tree.Write("CFG/QUINDARA.CFG", "BBSLOGFILE C:\\QDR\\BBS.LOG\r\nQDRLOG C:\\QDR\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n");
  fs::remove(tree.Path("QDR/QUINDARA.CFG"));
  fs::remove(tree.Path(kBackupFile));
  fs::rename(tree.Path(kDataFile), tree.Path("QDR/quindara.dat"));
  tree.Write("QDR/NOTES.TXT", "the sysop's notes\r\n");
  const ChildRun run = RunPurvekInChild(tree.root, {"C:\\CFG"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(tree.Path("QDR/BBS.LOG")));
  EXPECT_FALSE(fs::exists(tree.Path("QDR/bbs.log")));
  EXPECT_TRUE(fs::exists(tree.Path("QDR/quindara.bak")));
}

// ---- The log on a real small disk -----------------------------------------

// The log on a tmpfs that has room for a part of the run's purge lines: the
// batch that does not fit is taken back whole, so the log never ends in a
// piece of a line, and the warning counts exactly the lines that are missing.
TEST(LogOnASmallDisk, NoTornLineAndAnExactCount) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  SmallDisk disk(64);
  if (!disk.mounted) GTEST_SKIP() << "tmpfs could not be mounted here";
  // 400 purge lines of about 60 bytes: some 24 KB in one batch.
  const int kept = 450, gone = 400;
  for (const std::size_t room : {std::size_t{0}, std::size_t{8192}}) {
    SCOPED_TRACE(std::to_string(room) + " bytes of room beside the log's own last page");
    TempTree tree;
    BuildNight(tree, Night(kept, gone));
    tree.Write("QDR/QUINDARA.CFG", "BBSLOGFILE D:\\BBS.LOG\r\nQDRLOG C:\\QDR\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n");
    disk.directory.Write("BBS.LOG", kEarlierLog);
    const std::string filler = disk.directory.Path("FILLER");
    {
      std::ofstream out(filler, std::ios::binary);
      const std::string block(4096, 'f');
      while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      }
    }
    fs::resize_file(filler, fs::file_size(filler) > room ? fs::file_size(filler) - room : 0);
    const std::string drives = "C=" + tree.root + ";D=" + disk.directory.root;
    const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, [drives] {
      ::setenv("PURVEK_DRIVES", drives.c_str(), 1);
    });
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string log = ContentAt(disk.directory.root, "BBS.LOG");
    ASSERT_EQ(log.substr(0, sizeof kEarlierLog - 1), kEarlierLog);
    EXPECT_TRUE(log.ends_with("\r\n")) << log.substr(log.size() > 80 ? log.size() - 80 : 0);
    // Every line whole: the stamp, the tag, a message of this run.
    const std::vector<std::string> lines = LogLines(log.substr(sizeof kEarlierLog - 1));
    for (const std::string& line : lines) {
      EXPECT_EQ(line.rfind("+ ", 0), 0u) << line;
      EXPECT_NE(line.find("Purvek  "), std::string::npos) << line;
    }
    // Processing, the purge lines and the backup line: whatever is not in
    // the log is counted, and nothing else.
    const int made = 1 + gone + 1;
    const int missing = made - static_cast<int>(lines.size());
    EXPECT_GT(missing, 0);
    const std::string warning = "purvek: warning: " + std::to_string(missing) + " lines could not be written";
    EXPECT_NE(run.output.find(warning), std::string::npos) << run.output << "\nlog lines: " << lines.size();
    fs::remove(filler);
  }
}

}  // namespace
