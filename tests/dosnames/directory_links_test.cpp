// The links among a path's directories that a run as root follows: its
// own, and those of the directory's owner; not a link that another user
// planted in a directory that is not its own, nor one such link inside
// another link's target.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "dosnames/dosnames.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/temp_tree.h"

namespace {

void GiveTo(const std::string& path, uid_t uid) {
  if (::lchown(path.c_str(), uid, uid) != 0) throw std::runtime_error("chown " + path);
}

TEST(DirectoryLinks, RootFollowsOnlyItsOwnAndTheDirectoryOwnersLinks) {
  if (!RunningAsRoot()) GTEST_SKIP() << "a link of another user needs root";
  HostGuard guard;
  TempTree tree;
  tree.MakeDirectory("BBS/REAL");
  tree.MakeDirectory("ELSEWHERE");
  GiveTo(tree.Path("BBS"), 2000);
  ::symlink(tree.Path("BBS/REAL").c_str(), tree.Path("BBS/ROOTS").c_str());
  ::symlink("REAL", tree.Path("BBS/OWNERS").c_str());
  GiveTo(tree.Path("BBS/OWNERS"), 2000);
  ::symlink(tree.Path("ELSEWHERE").c_str(), tree.Path("BBS/MEMBERS").c_str());
  GiveTo(tree.Path("BBS/MEMBERS"), 1234);
  // Root's own link whose target passes through the member's.
  ::symlink(tree.Path("BBS/MEMBERS").c_str(), tree.Path("THROUGH").c_str());

  EXPECT_EQ(RefusedDirectoryLink(tree.Path("BBS/ROOTS")), "");
  EXPECT_EQ(RefusedDirectoryLink(tree.Path("BBS/OWNERS")), "");
  EXPECT_EQ(RefusedDirectoryLink(tree.Path("BBS/OWNERS/../REAL")), "");
  const std::string refused = "the directory link " + tree.Path("BBS/MEMBERS") + " belongs to 1234, neither root "
                              "nor the owner of its directory (2000), and a run as root does not follow it";
  Host().userName = [](uid_t, std::string*) { return false; };
  EXPECT_EQ(RefusedDirectoryLink(tree.Path("BBS/MEMBERS")), refused);
  EXPECT_EQ(RefusedDirectoryLink(tree.Path("THROUGH")), refused);
  // A run that is not root leaves the links to the kernel.
  Host().geteuid = [] { return uid_t{2000}; };
  EXPECT_EQ(RefusedDirectoryLink(tree.Path("BBS/MEMBERS")), "");
}

}  // namespace
