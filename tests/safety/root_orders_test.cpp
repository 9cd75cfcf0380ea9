// Whom a run as root takes its orders from. Over a configuration file of
// another user's it becomes that user before it opens the file, so it
// reads, writes and creates only what that user could; a configuration of
// root's that others may write is refused (75 in section 1002) with nothing
// touched.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/file_faults.h"
#include "support/replacing_tree.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kMember = 1234;
constexpr gid_t kMemberGroup = 4321;

void GiveTo(const std::string& path, uid_t uid, gid_t gid) {
  if (::lchown(path.c_str(), uid, gid) != 0) throw std::runtime_error("cannot chown " + path);
}

uid_t OwnerOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// The whole tree the member's, directories 0755 and files 0644; beside it a
// directory of root's that only root may write.
struct MembersTree {
  MembersTree() {
    bbs.Build(tree);
    for (const auto& entry : fs::recursive_directory_iterator(tree.root)) {
      GiveTo(entry.path(), kMember, kMemberGroup);
      SetPermissions(entry.path(), entry.is_directory() ? 0755 : 0644);
    }
    GiveTo(tree.root, kMember, kMemberGroup);
    SetPermissions(tree.root, 0755);
    tree.MakeDirectory("ROOTONLY");
    SetPermissions(tree.Path("ROOTONLY"), 0700);
  }
  // The member's configuration, with the log where `log` says.
  void NameLog(const std::string& log) const {
    const std::string config = tree.Path("QDR/QUINDARA.CFG");
    std::string lines = ReadHostFile(config) + "\r\nBBSLOGFILE " + log + "\r\n";
    tree.Write("QDR/QUINDARA.CFG", lines);
  }
  ReplacingTree bbs;
  TempTree tree;
};

TEST(RootOverAMembersConfiguration, WorksAsTheMemberAndCreatesWhatTheMemberOwns) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root";
  MembersTree t;
  t.NameLog("C:\\BBS\\NEW.LOG");
  const ChildRun run = RunPurvekInChild(t.tree.root);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ContentAt(t.tree.root, kDataFile), t.bbs.newData);
  for (const char* created : {"BBS/NEW.LOG", kDataFile, kBackupFile}) {
    EXPECT_EQ(OwnerOf(t.tree.Path(created)), kMember) << created;
  }
}

TEST(RootOverAMembersConfiguration, ADirectoryOfRootsGetsNothing) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root";
  MembersTree t;
  t.NameLog("C:\\ROOTONLY\\BBS.LOG");
  const ChildRun run = RunPurvekInChild(t.tree.root);
  // The log's lines are lost, as the member's own run would lose them.
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("could not be written to the BBS log C:\\ROOTONLY\\BBS.LOG (" + t.tree.root +
                            "/ROOTONLY/BBS.LOG): Permission denied"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(fs::is_empty(t.tree.Path("ROOTONLY")));
}

// A configuration of root's: trusted only when no one else may write it.
struct RootConfigurationCase {
  const char* name;
  mode_t mode;
  const char* acl;  // a setfacl entry, or null
  int status;
};
void PrintTo(const RootConfigurationCase& c, std::ostream* os) { *os << c.name; }

class RootConfiguration : public ::testing::TestWithParam<RootConfigurationCase> {};

TEST_P(RootConfiguration, IsTrustedOnlyWhenNoOneElseMayWriteIt) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root";
  const RootConfigurationCase& c = GetParam();
  ReplacingTree bbs;
  TempTree tree;
  bbs.Build(tree);
  const std::string config = tree.Path("QDR/QUINDARA.CFG");
  SetPermissions(config, c.mode);
  if (c.acl) {
    ProgramOptions options;
    options.program = "/usr/bin/setfacl";
    options.arguments = {"-m", c.acl, config};
    options.environment = TestEnvironment();
    options.timeoutSeconds = 10;
    if (RunRedirected(options).status != 0) GTEST_SKIP() << "the file system has no ACLs";
  }
  const ChildRun run = RunPurvekInChild(tree.root);
  EXPECT_EQ(run.status, c.status) << run.output;
  if (c.status == 0) {
    EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.newData);
    return;
  }
  EXPECT_NE(run.output.find(ProgramErrorLine(75, 1002)), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("purvek: Program Error 7500:1002: cannot open the configuration file "
                            "C:\\QDR\\QUINDARA.CFG (" + config + "): others may write it, and a run as root "
                            "takes no orders from a file that others may write\n"),
            std::string::npos)
      << run.output;
  // Nothing was touched: not even the log got a line.
  EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.oldData);
  EXPECT_EQ(ContentAt(tree.root, kBackupFile), std::string(kOlderBackup));
  EXPECT_EQ(ContentAt(tree.root, kLogFile), "an earlier line\r\n");
}

const RootConfigurationCase kRootConfigurations[] = {
    {"OwnerAlone", 0644, nullptr, 0},
    {"GroupWritable", 0664, nullptr, 75},
    {"WritableByOthers", 0646, nullptr, 75},
    {"AnAclEntryGrantsAUserWrite", 0644, "u:1234:rw", 75},
    {"AnAclEntryGrantsAGroupWrite", 0644, "g:4321:rw", 75},
    {"AnAclEntryLetsAGroupRead", 0644, "g:4321:r", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, RootConfiguration, ::testing::ValuesIn(kRootConfigurations),
                         [](const ::testing::TestParamInfo<RootConfigurationCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
