// Whether a run can give the new data file the old one's owner and group:
// root always; another user only as the file's owner and a member of its
// group (the effective group or a supplementary one). Who the run is comes
// from the host table, so every kind of user is tried without becoming it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "files/files.h"
#include "files/operation_words.h"
#include "host/host.h"
#include "replacement/replacement.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"
#include "support/run_state.h"

namespace {

using OwnershipTest = FileServicesTest;

struct RunAs {
  uid_t user;
  gid_t group;
  std::vector<gid_t> groups;
};

void PretendToBe(const RunAs& as) {
  Host().geteuid = [as] { return as.user; };
  Host().getegid = [as] { return as.group; };
  Host().getgroups = [as](std::vector<gid_t>* groups) {
    *groups = as.groups;
    return 0;
  };
}

TEST_F(OwnershipTest, OnlyRootOrTheOwnerInTheGroupMayReplace) {
  tree.Write("QUINDARA.DAT", "data");
  // An owner that is not root, also where the test runs as root.
  if (RunningAsRoot()) {
    ASSERT_EQ(::chown(tree.Path("QUINDARA.DAT").c_str(), 2000, 4321), 0);
  }
  struct stat info {};
  ASSERT_EQ(::stat(tree.Path("QUINDARA.DAT").c_str(), &info), 0);
  const uid_t owner = info.st_uid;
  const gid_t group = info.st_gid;
  const struct {
    const char* name;
    RunAs as;
    int code;
  } cases[] = {
      {"root", {0, 12345, {}}, 0},
      {"the owner in the group", {owner, group, {}}, 0},
      {"the owner, the group supplementary", {owner, group + 1, {group + 2, group}}, 0},
      {"the owner outside the group", {owner, group + 1, {group + 2}}, kConflictOrProtected},
      {"another user in the group", {owner + 1, group, {group}}, kConflictOrProtected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PretendToBe(c.as);
    EXPECT_EQ(CodeOf([] { CheckOwnerCanBeKept("C:\\QUINDARA.DAT"); }), c.code);
    ResetHost();
  }
}

// The line names the owner and group by name where the host knows them,
// by number otherwise, and the user the run is.
TEST_F(OwnershipTest, TheReasonNamesOwnerGroupAndRunner) {
  tree.Write("QUINDARA.DAT", "data");
  struct stat info {};
  ASSERT_EQ(::stat(tree.Path("QUINDARA.DAT").c_str(), &info), 0);
  PretendToBe({info.st_uid + 7, info.st_gid, {}});
  Host().userName = [&](uid_t user, std::string* name) {
    if (user != info.st_uid) return false;
    *name = "bbs";
    return true;
  };
  Host().groupName = [](gid_t, std::string*) { return false; };
  const Failure failure = FailureOf([] { CheckOwnerCanBeKept("C:\\QUINDARA.DAT"); });
  EXPECT_EQ(failure.code, kConflictOrProtected);
  const std::string expected = "it belongs to bbs and group " + std::to_string(info.st_gid) + ", and this run is " +
                               std::to_string(info.st_uid + 7) + ", not its owner; run it as root or as bbs in group " +
                               std::to_string(info.st_gid);
  EXPECT_EQ(failure.context.reason, expected);
  EXPECT_EQ(failure.context.words, kOwnershipWords);
}

TEST_F(OwnershipTest, ALinkOrAMissingFileIsRefusedBeforeWhoIsAsked) {
  tree.Write("outside/REAL.DAT", "data");
  MakeSymlink(tree.Path("outside/REAL.DAT"), tree.Path("QUINDARA.DAT"));
  int asked = 0;
  Host().getgroups = [&](std::vector<gid_t>*) {
    ++asked;
    return 0;
  };
  Host().userName = [&](uid_t, std::string*) {
    ++asked;
    return false;
  };
  const Failure failure = FailureOf([] { CheckOwnerCanBeKept("C:\\QUINDARA.DAT"); });
  EXPECT_EQ(failure.code, kPathAccessError);
  EXPECT_EQ(failure.context.reason, "it is a symbolic link");
  // Its line says the data file cannot be opened, as the opening would.
  EXPECT_EQ(failure.context.words, kOpenWords);
  EXPECT_EQ(CodeOf([] { CheckOwnerCanBeKept("C:\\MISSING.DAT"); }), kFileNotFound);
  EXPECT_EQ(CodeOf([] { CheckOwnerCanBeKept("C:\\NODIR\\QUINDARA.DAT"); }), kPathNotFound);
  EXPECT_EQ(asked, 0);
}

}  // namespace
