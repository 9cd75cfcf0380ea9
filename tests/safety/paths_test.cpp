// Where a run may write: only the data file's own directory. A symbolic link
// planted there under the name of the temporary file or the backup never
// leads a run to a file outside (the run refuses it and stops), and names that a careless stem would hit
// (a dot in a directory name, look-alike files elsewhere) stay untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/file_faults.h"
#include "support/replacing_tree.h"

namespace fs = std::filesystem;

namespace {

struct LinkCase {
  const char* name;
  const char* link;     // below the tree
  bool dangling;        // the link points at a file that does not exist
  // A link to a file is found like the file, and its deletion refused (75);
  // a dangling one is not found: the copy's creation then refuses it (75),
  // or the backup's new name meets it (58).
  int status;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class PlantedLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(PlantedLink, NeverReachesTheFileItPointsAt) {
  const LinkCase& c = GetParam();
  const ReplacingTree bbs;
  TempTree tree, elsewhere;
  bbs.Build(tree);
  fs::remove(tree.Path(c.link));
  const std::string victim = elsewhere.Path("VICTIM.TXT");
  if (!c.dangling) elsewhere.Write("VICTIM.TXT", "not the BBS's\r\n");
  MakeSymlink(victim, tree.Path(c.link));

  const ChildRun run = RunPurvekInChild(tree.root);
  if (c.dangling) {
    EXPECT_FALSE(HostFileExists(victim)) << "a file was created through the link";
  } else {
    EXPECT_EQ(ReadHostFile(victim), "not the BBS's\r\n");
  }
  EXPECT_EQ(run.status, c.status) << run.output;
  if (c.status == 0) {
    EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.newData);
    EXPECT_EQ(ContentAt(tree.root, kBackupFile), bbs.oldData);
  } else {
    EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.oldData);
  }
  EXPECT_EQ(fs::directory_iterator(elsewhere.root) == fs::directory_iterator(), c.dangling);
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLink,
                         ::testing::Values(LinkCase{"TemporaryFileToAFile", kTempFile, false, 75},
                                           LinkCase{"TemporaryFileDangling", kTempFile, true, 75},
                                           LinkCase{"BackupToAFile", kBackupFile, false, 75},
                                           LinkCase{"BackupDangling", kBackupFile, true, 58}),
                         [](const ::testing::TestParamInfo<LinkCase>& param) { return std::string(param.param.name); });

// The data directory lies below a directory whose name holds a dot, and
// look-alikes of the three files stand everywhere else: the run touches
// only the data directory's own.
TEST(DataDirectory, NothingOutsideItIsCreatedRenamedOrDeleted) {
  const ReplacingTree bbs;
  TempTree tree;
  bbs.Build(tree);
  tree.Write("BBS.2/QDR/QUINDARA.DAT", bbs.oldData);
  tree.Write("BBS.2/QDR/QUINDARA.BAK", kOlderBackup);
  fs::remove_all(tree.Path("QDR/QUINDARA.DAT"));
  fs::remove_all(tree.Path("QDR/QUINDARA.BAK"));
  for (const char* decoy : {"BBS.TMP", "BBS.BAK", "BBS.2/QUINDARA.TMP", "BBS.2/QUINDARA.BAK", "QDR/QUINDARA.TMP",
                            "BBS/QUINDARA.BAK", "QUINDARA.TMP"}) {
    tree.Write(decoy, "decoy\r\n");
  }
  tree.Write("QDR/QUINDARA.CFG", "BBSLOGFILE C:\\BBS.LOG\r\nQDRLOG C:\\BBS.2\\QDR\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n");
  auto everythingBut = [&tree] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(tree.root)) {
      const std::string relative = fs::relative(entry.path(), tree.root).string();
      if (relative.rfind("BBS.2/QDR/", 0) == 0 || relative == kLogFile) continue;
      files[relative] = entry.is_regular_file() ? ReadHostFile(entry.path().string()) : "<directory>";
    }
    return files;
  };
  const auto before = everythingBut();

  const ChildRun run = RunPurvekInChild(tree.root);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ContentAt(tree.root, "BBS.2/QDR/QUINDARA.DAT"), bbs.newData);
  EXPECT_EQ(ContentAt(tree.root, "BBS.2/QDR/QUINDARA.BAK"), bbs.oldData);
  EXPECT_EQ(ContentAt(tree.root, "BBS.2/QDR/QUINDARA.TMP"), kMissing);
  EXPECT_EQ(everythingBut(), before);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tree.Path("BBS.2/QDR"))) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"QUINDARA.BAK", "QUINDARA.DAT"}));
}

}  // namespace
