// Whole runs over inputs of every size and over garbage: lines at the
// longest text and one byte past it, a roster at its limit, user files of 0
// to 300 bytes, binary garbage in each input file, a configuration file
// holding NUL and 0x1A bytes. No run loses a record or crashes; each ends
// as its rules say.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/replacing_tree.h"

namespace {

// The data file a run leaves when it keeps the records whose names `keep`
// accepts (comment lines always stay).
template <typename Keep>
std::string DataKeeping(const ReplacingTree& bbs, Keep keep) {
  std::string data = "; QuinDara verification data\r\nVersion 3.1\r\n[VERIFIED]\r\n";
  for (const std::string& line : bbs.fixture.dataLines) {
    const std::string name = line.size() > 12 ? line.substr(12, 36) : "";
    const std::string trimmed = name.substr(0, name.find_last_not_of(' ') + 1);
    if (line[0] == ';' || keep(trimmed)) data += line + "\r\n";
  }
  return data;
}

struct SizeCase {
  const char* name;
  const char* file;  // which input file holds the long line
  std::size_t length;
  int status, section;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class LongLines : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LongLines, AtTheLongestTextAndOnePast) {
  const SizeCase& c = GetParam();
  ReplacingTree bbs;
  TempTree tree;
  std::string longLine;
  if (c.file == std::string(kDataFile)) {
    // A kept record whose tail runs to the length.
    longLine = DataRecord("V1009", "SYSOP");
    longLine += std::string(c.length - longLine.size(), 'x');
    bbs.fixture.dataLines.push_back(longLine);
    bbs.Build(tree);
  } else {
    bbs.Build(tree);
    longLine = ";" + std::string(c.length - 1, 'c');
    tree.Write(c.file, ContentAt(tree.root, c.file) + longLine + "\r\n");
  }
  const std::string before = ContentAt(tree.root, kDataFile);
  const ChildRun run = RunPurvekInChild(tree.root);
  EXPECT_EQ(run.status, c.status) << run.output;
  if (c.status == 0) {
    const std::string after = ContentAt(tree.root, kDataFile);
    if (c.file == std::string(kDataFile)) {
      EXPECT_NE(after.find("\r\n" + longLine + "\r\n"), std::string::npos);
    }
    EXPECT_EQ(ContentAt(tree.root, kBackupFile), before);
  } else {
    EXPECT_NE(run.output.find(ProgramErrorLine(c.status, c.section)), std::string::npos) << run.output;
    EXPECT_EQ(ContentAt(tree.root, kDataFile), before);
    EXPECT_EQ(ContentAt(tree.root, kBackupFile), kOlderBackup);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LongLines,
    ::testing::Values(SizeCase{"DataLineOf32766", kDataFile, 32766, 0, 0},
                      SizeCase{"DataLineOf32767", kDataFile, 32767, 0, 0},
                      SizeCase{"DataLineOf32768", kDataFile, 32768, 5, 1007},
                      SizeCase{"ConfigurationLineOf32767", "QDR/QUINDARA.CFG", 32767, 0, 0},
                      SizeCase{"ConfigurationLineOf32768", "QDR/QUINDARA.CFG", 32768, 5, 1003}),
    [](const ::testing::TestParamInfo<SizeCase>& param) { return std::string(param.param.name); });

// Names with their NUL bytes adding up to exactly the longest text, then one
// byte more. The file is an exact multiple of the record length, so the read
// past its end adds the lone NUL entry: it counts too.
TEST(Roster, AtTheLimitAndOneBytePast) {
  for (const std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(extra ? "one byte past" : "at the limit");
    ReplacingTree bbs;
    std::size_t total = 0;
    for (const std::string& name : bbs.fixture.users) total += name.size() + 1;
    for (int i = 0; total + 36 <= 32767 - 15; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "FILLER USER %023d", i);
      bbs.fixture.users.push_back(name);
      total += 36;
    }
    const std::size_t lastEntry = 32767 - total - 1 + extra;
    bbs.fixture.users.push_back(std::string(lastEntry - 1, 'Z'));
    TempTree tree;
    bbs.Build(tree);
    const ChildRun run = RunPurvekInChild(tree.root);
    if (extra == 0) {
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.newData);
    } else {
      EXPECT_EQ(run.status, 5) << run.output;
      EXPECT_NE(run.output.find(ProgramErrorLine(5, 1005)), std::string::npos) << run.output;
      EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.oldData);
      EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
    }
  }
}

// Two 240-byte records cut to every size from 0 to 300 bytes. Shorter than
// the record-size byte: no record length, and a user file that names nobody
// never decides a purge: 59 before the data file is opened. Every other size
// but 240 is a user file cut short: 59 before the data file is opened too.
// At exactly 240 one record, and the read past the end gives the lone NUL
// entry. Every size near a boundary, every tenth between them.
TEST(UserFile, SizesFromZeroTo300Bytes) {
  const std::string records = UserRecord("JOHN SMITH") + UserRecord("MARY JONES");
  auto nearABoundary = [](std::size_t size) {
    for (const std::size_t boundary : {0, 161, 240, 250, 300}) {
      if (size + 4 >= boundary && size <= boundary + 4) return true;
    }
    return size % 10 == 0;
  };
  for (std::size_t size = 0; size <= 300; ++size) {
    if (!nearABoundary(size)) continue;
    SCOPED_TRACE("a user file of " + std::to_string(size) + " bytes");
    ReplacingTree bbs;
    TempTree tree;
    bbs.Build(tree);
    tree.Write("BBS/USER.BBS", records.substr(0, size));
    const ChildRun run = RunPurvekInChild(tree.root);
    // Only the whole first record is a user file: shorter than 162 bytes
    // it has no record length, and any other size is no whole number of
    // records.
    if (size != 240) {
      EXPECT_EQ(run.status, 59) << run.output;
      EXPECT_NE(run.output.find(ProgramErrorLine(59, 1004)), std::string::npos) << run.output;
      EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.oldData);
      EXPECT_EQ(ContentAt(tree.root, kBackupFile), kOlderBackup);
      EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
      continue;
    }
    std::string roster = "JOHN SMITH";
    roster += '\0';
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ContentAt(tree.root, kDataFile),
              DataKeeping(bbs, [&roster](const std::string& name) { return roster.find(name) != std::string::npos; }));
    EXPECT_EQ(ContentAt(tree.root, kBackupFile), bbs.oldData);
    if (HasFailure()) break;
  }
}

struct GarbageCase {
  const char* name;
  const char* file;
};
void PrintTo(const GarbageCase& c, std::ostream* os) { *os << c.name; }

class Garbage : public ::testing::TestWithParam<GarbageCase> {};

// Random bytes, every byte value, fixed seeds: the run ends by its rules
// (normally, with a notice or through the trap), and whatever it did, the
// old data file is either still in place or kept as the backup.
TEST_P(Garbage, InAnInputFileLosesNoRecord) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::string bytes(2000 + seed * 700, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    const ReplacingTree bbs;
    TempTree tree;
    bbs.Build(tree);
    tree.Write(GetParam().file, bytes);
    const std::string oldData = ContentAt(tree.root, kDataFile);
    const ChildRun run = RunPurvekInChild(tree.root);
    EXPECT_TRUE(run.status == 0 || run.status == 1 || (run.status >= 5 && run.status <= 80)) << run.status;
    if (run.status >= 5) {
      EXPECT_NE(run.output.find("Program Error "), std::string::npos) << run.output;
    }
    const std::string data = ContentAt(tree.root, kDataFile);
    if (data != oldData) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(ContentAt(tree.root, kBackupFile), oldData);
    }
    if (GetParam().file == std::string(kLogFile)) {
      // A log of garbage is appended to all the same.
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(data, bbs.newData);
      EXPECT_EQ(ContentAt(tree.root, kLogFile).substr(0, bytes.size()), bytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Garbage,
                         ::testing::Values(GarbageCase{"Configuration", "QDR/QUINDARA.CFG"},
                                           GarbageCase{"UserFile", "BBS/USER.BBS"}, GarbageCase{"DataFile", kDataFile},
                                           GarbageCase{"Log", kLogFile}),
                         [](const ::testing::TestParamInfo<GarbageCase>& param) { return std::string(param.param.name); });

// NUL bytes are dropped from the lines read, and nothing after a 0x1A is
// read at all: the keys still work, and the line behind the mark never
// counts.
TEST(Configuration, WithNulAndEndOfFileBytes) {
  const ReplacingTree bbs;
  TempTree tree;
  bbs.Build(tree);
  using namespace std::string_literals;
  tree.Write("QDR/QUINDARA.CFG",
             "BBSLOG\0FILE C:\\BBS.LOG\r\nQDR\0LOG C:\\Q\0DR\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n\x1aQDRLOG C:\\NOWHERE\r\n"s);
  const ChildRun run = RunPurvekInChild(tree.root);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.newData);
  EXPECT_NE(ContentAt(tree.root, kLogFile).find("BackingUp   QUINDARA.DAT  as  QUINDARA.BAK\r\n"), std::string::npos);
}

}  // namespace
