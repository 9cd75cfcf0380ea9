// A real peer: files marked hidden, system and read-only by an SMB client
// through Samba are seen by the file services with exactly those
// attributes.
#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "files/files.h"
#include "support/file_services_fixture.h"
#include "support/samba_peer.h"

namespace {

using SambaTest = FileServicesTest;

TEST_F(SambaTest, AttributesSetThroughSmbclient) {
  for (const char* name : {"ALL.DAT", "HID.DAT", "PLAIN.DAT", "RO.DAT", "SYS.DAT"}) tree.Write(name, "x");
  SambaPeer peer(tree.root);
  if (!peer.ready()) GTEST_SKIP() << "no Samba peer: " << peer.problem;
  std::string output;
  ASSERT_TRUE(peer.Client("setmode HID.DAT +h; setmode SYS.DAT +s; setmode RO.DAT +r; setmode ALL.DAT +hsr", &output))
      << output;

  EXPECT_EQ(SearchDirectory("C:\\PLAIN.DAT"), "PLAIN.DAT");
  EXPECT_EQ(SearchDirectory("C:\\RO.DAT"), "RO.DAT");
  EXPECT_EQ(SearchDirectory("C:\\HID.DAT"), "");
  EXPECT_EQ(SearchDirectory("C:\\SYS.DAT"), "");
  EXPECT_EQ(SearchDirectory("C:\\ALL.DAT"), "");
  EXPECT_EQ(SearchDirectory("C:\\*.DAT"), "PLAIN.DAT");

  // The plain file goes, the read-only one stops the deletion; hidden and
  // system files are never matched.
  EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\*.DAT"); }), kPathAccessError);
  EXPECT_FALSE(tree.Exists("PLAIN.DAT"));
  EXPECT_TRUE(tree.Exists("RO.DAT"));
  EXPECT_TRUE(tree.Exists("HID.DAT"));
  EXPECT_TRUE(tree.Exists("SYS.DAT"));
  EXPECT_TRUE(tree.Exists("ALL.DAT"));
  // Read-only refuses writing in this system too.
  EXPECT_EQ(CodeOf([&] { Open("C:\\RO.DAT", FileMode::TextAppend); }), kPathAccessError);

  // Once the client clears the attributes the files are ordinary again.
  ASSERT_TRUE(peer.Client("setmode RO.DAT -r; setmode HID.DAT -h", &output)) << output;
  EXPECT_EQ(SearchDirectory("C:\\HID.DAT"), "HID.DAT");
  DeleteFiles("C:\\RO.DAT");
  EXPECT_FALSE(tree.Exists("RO.DAT"));
}

}  // namespace
