// A run as the wrong user, and a user file the run may only read. A run that
// could not give the new data file the BBS's owner and group stops before it
// copies anything (70 in section 1006) and says whose files they are; the
// user file is only ever read, so read-only media and other owners' files
// serve.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/file_faults.h"
#include "support/other_user.h"
#include "support/replacing_tree.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kBbsUid = 2000;
constexpr gid_t kBbsGid = 4321;

// The data directory's entries with their bytes.
std::map<std::string, std::string> DataDirectory(const TempTree& tree) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(tree.Path("QDR"))) {
    entries[entry.path().filename()] = ReadHostFile(entry.path());
  }
  return entries;
}

// A tree everyone may write, whose files everyone may read and write, all of
// them the BBS's.
void GiveTreeToTheBbs(const TempTree& tree) {
  for (const auto& entry : fs::recursive_directory_iterator(tree.root)) {
    if (::lchown(entry.path().c_str(), kBbsUid, kBbsGid) != 0) throw std::runtime_error("chown");
    SetPermissions(entry.path(), entry.is_directory() ? 0777 : 0666);
  }
  SetPermissions(tree.root, 0777);
}

struct UserCase {
  const char* name;
  HostUser user;
  std::vector<std::string> arguments;
  int status;  // 0: a normal run; 70: stopped in 1006
};
void PrintTo(const UserCase& c, std::ostream* os) { *os << c.name; }

class WrongUser : public ::testing::TestWithParam<UserCase> {};

TEST_P(WrongUser, StopsBeforeTheCopyAndNamesTheOwners) {
  if (!RunningAsRoot()) GTEST_SKIP() << "running as other users needs root";
  const UserCase& c = GetParam();
  const ReplacingTree bbs;
  TempTree tree;
  bbs.Build(tree);
  GiveTreeToTheBbs(tree);
  const auto before = DataDirectory(tree);

  const ChildRun run = RunPurvekInChild(tree.root, c.arguments, [&c] { BecomeUser(c.user); });
  EXPECT_EQ(run.status, c.status) << run.output;
  if (c.status == 0) {
    EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.newData);
    struct stat data {};
    ASSERT_EQ(::stat(tree.Path(kDataFile).c_str(), &data), 0);
    EXPECT_EQ(data.st_uid, kBbsUid);
    EXPECT_EQ(data.st_gid, kBbsGid);
    return;
  }
  EXPECT_NE(run.output.find(ProgramErrorLine(70, 1006)), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("cannot keep the owner and group of the data file C:\\QDR\\QUINDARA.DAT"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("it belongs to 2000 and group 4321, and this run is "), std::string::npos) << run.output;
  EXPECT_EQ(DataDirectory(tree), before);
}

INSTANTIATE_TEST_SUITE_P(
    Users, WrongUser,
    ::testing::Values(UserCase{"Nobody", {65534, 65534, {}}, {"C:\\QDR"}, 70},
                      UserCase{"NobodyInADryRun", {65534, 65534, {}}, {"--dry-run", "C:\\QDR"}, 70},
                      UserCase{"AnotherMemberOfTheGroup", {1234, kBbsGid, {kBbsGid}}, {"C:\\QDR"}, 70},
                      UserCase{"TheOwnerOutsideTheGroup", {kBbsUid, 5555, {}}, {"C:\\QDR"}, 70},
                      UserCase{"TheOwnerInTheGroupBySupplementaryGroup", {kBbsUid, 5555, {kBbsGid}}, {"C:\\QDR"}, 0},
                      UserCase{"TheOwner", {kBbsUid, kBbsGid, {}}, {"C:\\QDR"}, 0}),
    [](const ::testing::TestParamInfo<UserCase>& param) { return std::string(param.param.name); });

// The user file read-only in every way there is: its run goes on, and the
// file is never opened for writing.
TEST(ReadOnlyUserFile, ServesARun) {
  if (!RunningAsRoot()) GTEST_SKIP() << "a read-only mount, or a file of another owner, needs root";
  struct Case {
    const char* name;
    bool asTheBbs;
    std::function<bool(const TempTree&)> makeReadOnly;  // false: not possible here
  };
  const Case cases[] = {
      {"read-only mark, as root", false,
       [](const TempTree& t) { return ::setxattr(t.Path("BBS/USER.BBS").c_str(), "user.DOSATTRIB", "0x01", 4, 0) == 0; }},
      {"no write bit, as root", false,
       [](const TempTree& t) {
         SetPermissions(t.Path("BBS/USER.BBS"), 0444);
         return true;
       }},
      {"root's file, as the BBS", true,
       [](const TempTree& t) {
         return ::chown(t.Path("BBS/USER.BBS").c_str(), 0, 0) == 0 && ::chmod(t.Path("BBS/USER.BBS").c_str(), 0444) == 0;
       }},
      {"a read-only mount, as root", false,
       [](const TempTree& t) {
         ProgramOptions options;
         options.program = "/bin/mount";
         options.environment = TestEnvironment();
         options.timeoutSeconds = 10;
         options.arguments = {"--bind", t.Path("BBS"), t.Path("BBS")};
         if (RunRedirected(options).status != 0) return false;
         options.arguments = {"-o", "remount,bind,ro", t.Path("BBS")};
         if (RunRedirected(options).status == 0) return true;
         options.program = "/bin/umount";
         options.arguments = {t.Path("BBS")};
         RunRedirected(options);
         return false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReplacingTree bbs;
    TempTree tree;
    bbs.Build(tree);
    if (c.asTheBbs) GiveTreeToTheBbs(tree);
    const std::string userBefore = ReadHostFile(tree.Path("BBS/USER.BBS"));
    const bool readOnly = c.makeReadOnly(tree);
    // The mount comes last: where the host refuses it, the rest has run.
    if (!readOnly) GTEST_SKIP() << "the host refused " << c.name;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, tree.Path("BBS/USER.BBS").c_str(), IN_MODIFY | IN_CLOSE_WRITE), 0);
    const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, [&c] {
      if (c.asTheBbs) BecomeUser(HostUser{kBbsUid, kBbsGid, {}});
    });
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the user file was opened for writing";
    ::close(watch);
    // Unmounted before anything can fail the test.
    if (std::string(c.name).find("mount") != std::string::npos) {
      ProgramOptions options;
      options.program = "/bin/umount";
      options.environment = TestEnvironment();
      options.arguments = {tree.Path("BBS")};
      EXPECT_EQ(RunRedirected(options).status, 0);
    }
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.newData);
    EXPECT_EQ(ReadHostFile(tree.Path("BBS/USER.BBS")), userBefore);
  }
}

// The log that a sysop's run creates (here one that the owner check then
// refuses, as a run by hand often is) stays open to the BBS: it takes its
// directory's group where the sysop is in that group, and group read and
// write where that group may write the directory, whatever the umask.
TEST(SysopsRun, CreatesALogTheBbsCanAppendTo) {
  if (!RunningAsRoot()) GTEST_SKIP() << "running as other users needs root";
  constexpr uid_t kSysopUid = 3000;
  constexpr gid_t kSysopGid = 3000;
  struct Case {
    const char* name;
    uid_t directoryOwner;
    unsigned directoryMode;  // of the log's directory, the tree's root
    std::vector<gid_t> sysopGroups;
    mode_t umask;
    gid_t logGroup;
    unsigned logMode;
  };
  const Case cases[] = {
      {"a group-writable directory", kBbsUid, 0775, {kBbsGid}, 022, kBbsGid, 0664},
      {"a strict umask", kBbsUid, 0775, {kBbsGid}, 077, kBbsGid, 0660},
      {"a set-group-ID directory", kBbsUid, 02775, {kBbsGid}, 022, kBbsGid, 0664},
      {"a directory its group may not write", kSysopUid, 0755, {kBbsGid}, 022, kBbsGid, 0644},
      {"a sysop outside the group", kBbsUid, 0777, {}, 022, kSysopGid, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReplacingTree bbs;
    TempTree tree;
    bbs.Build(tree);
    GiveTreeToTheBbs(tree);
    fs::remove(tree.Path(kLogFile));
    ASSERT_EQ(::chown(tree.root.c_str(), c.directoryOwner, kBbsGid), 0);
    ASSERT_EQ(::chmod(tree.root.c_str(), c.directoryMode), 0);
    const HostUser sysop{kSysopUid, kSysopGid, c.sysopGroups};
    const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, [&] {
      ::umask(c.umask);
      BecomeUser(sysop);
    });
    // The data file is the BBS's: the sysop's run stops before its copy.
    EXPECT_EQ(run.status, 70) << run.output;
    struct stat log {};
    ASSERT_EQ(::stat(tree.Path(kLogFile).c_str(), &log), 0) << run.output;
    EXPECT_EQ(log.st_uid, kSysopUid);
    EXPECT_EQ(log.st_gid, c.logGroup);
    EXPECT_EQ(log.st_mode & 07777, c.logMode);
  }
}

}  // namespace
