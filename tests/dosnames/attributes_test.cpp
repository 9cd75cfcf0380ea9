// DOS attributes from user.DOSATTRIB in both of its forms, and from the
// permission bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/failure.h"
#include "dosnames/dosnames.h"
#include "files/files.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"

namespace {

// Samba's binary record: the hex string and its NUL, padding to 2, the
// version and the union's discriminant, padding to 4, then the fields.
std::string NdrBlob(std::string hex, std::uint16_t version, std::uint32_t first, std::uint32_t second) {
  std::string blob = hex;
  blob += '\0';
  if (blob.size() % 2) blob += '\0';
  for (int i = 0; i < 2; ++i) {
    blob += static_cast<char>(version & 0xFF);
    blob += static_cast<char>(version >> 8);
  }
  while (blob.size() % 4) blob += '\0';
  for (std::uint32_t word : {first, second}) {
    for (int i = 0; i < 4; ++i) blob += static_cast<char>((word >> (8 * i)) & 0xFF);
  }
  blob += std::string(16, '\x5A');  // times, ignored
  return blob;
}

TEST(DosAttribTest, BothForms) {
  struct Case {
    std::string value;
    bool parses;
    std::uint32_t attributes;
  };
  const Case cases[] = {
      {"0x21", true, 0x21},
      {std::string("0x2\0", 4), true, 0x2},
      {"0X7", true, 0x7},
      {"0x", false, 0},
      {"21", false, 0},
      {"0x2g", false, 0},
      {"", false, 0},
      {"garbage", false, 0},
      // Versions 3, 4 and 5 put a word of valid flags before the attributes.
      {NdrBlob("", 5, 0x11, 0x22), true, 0x22},
      {NdrBlob("", 4, 0x01, 0x04), true, 0x04},
      {NdrBlob("0x20", 3, 0x01, 0x21), true, 0x21},
      {NdrBlob("", 5, 0x10, 0x22), true, 0x00},  // attributes marked not valid
      // Versions 1 and 0xFFFF begin with the attributes; 2 with flags.
      {NdrBlob("", 1, 0x03, 0x00), true, 0x03},
      {NdrBlob("", 0xFFFF, 0x06, 0x00), true, 0x06},
      {NdrBlob("", 2, 0x00, 0x01), true, 0x01},
      // An unknown version: the hex string still counts, alone it is ignored.
      {NdrBlob("0x2", 9, 0x01, 0x01), true, 0x02},
      {NdrBlob("", 9, 0x01, 0x01), false, 0},
      {std::string("\0\0\x05\0\x05", 5), false, 0},  // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    std::uint32_t attributes = 0xDEAD;
    EXPECT_EQ(ParseDosAttrib(c.value, &attributes), c.parses);
    if (c.parses) {
      EXPECT_EQ(attributes, c.attributes);
    }
  }
}

TEST(DosAttribTest, ARecordSambaWrote) {
  // An archived file created through smbd: version 5, create time valid.
  const std::string blob("\x00\x00\x05\x00\x05\x00\x00\x00\x11\x00\x00\x00\x20\x00\x00\x00"
                         "\xad\xe1\x3f\x26\x41\x6b\xd9\x01", 24);
  std::uint32_t attributes = 0;
  ASSERT_TRUE(ParseDosAttrib(blob, &attributes));
  EXPECT_EQ(attributes, 0x20u);
}

using AttributesTest = FileServicesTest;

TEST_F(AttributesTest, HiddenSystemAndReadOnlyOnRealFiles) {
  struct Case {
    const char* name;
    std::string value;  // empty: none
    unsigned mode;
    bool readOnly, hidden, system;
  };
  const Case cases[] = {
      {"PLAIN.DAT", "", 0644, false, false, false},
      {"TEXTRO.DAT", "0x1", 0644, true, false, false},
      {"TEXTHID.DAT", "0x22", 0644, false, true, false},
      {"BINSYS.DAT", NdrBlob("", 5, 1, 0x04), 0644, false, false, true},
      {"BINALL.DAT", NdrBlob("", 4, 1, 0x07), 0644, true, true, true},
      {"BITS.DAT", "", 0444, true, false, false},
      {"JUNK.DAT", "not an attribute", 0644, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.Write(c.name, "x");
    if (!c.value.empty()) SetDosAttrib(tree.Path(c.name), c.value);
    SetPermissions(tree.Path(c.name), c.mode);
    FileFacts info;
    ASSERT_EQ(Host().stat(tree.Path(c.name).c_str(), &info), 0);
    const DosAttributes attributes = AttributesOfHostFile(tree.Path(c.name), info);
    EXPECT_EQ(attributes.readOnly, c.readOnly);
    EXPECT_EQ(attributes.hidden, c.hidden);
    EXPECT_EQ(attributes.system, c.system);
    // What the phases see of it: such a file is not found.
    EXPECT_EQ(SearchDirectory(std::string("C:\\") + c.name).empty(), c.hidden || c.system);
  }
}

}  // namespace

namespace {

TEST_F(AttributesTest, TheFatAttributeByteCountsToo) {
  tree.Write("HIDDEN.SYS", "x");
  tree.Write("LOCKED.DAT", "x");
  const std::string hidden = tree.Path("HIDDEN.SYS");
  Host().fatAttributesOfPath = [&](const char* path, std::uint32_t* attributes) {
    *attributes = path == hidden ? 0x06 : 0x01;
    return 0;
  };
  EXPECT_EQ(SearchDirectory("C:\\HIDDEN.SYS"), "");
  EXPECT_EQ(SearchDirectory("C:\\LOCKED.DAT"), "LOCKED.DAT");
  EXPECT_EQ(CodeOf([] { DeleteFiles("C:\\LOCKED.DAT"); }), kPathAccessError);
}

}  // namespace
