/*
 * Two tables of literal inputs pin down how a path is cut at a dot and how a fixed-column record
 * line is split. Each row goes straight to the functions under test, with no files or shared
 * state, so rows can be added in any order.
 */
#include <gtest/gtest.h>

#include "datafile/datafile.h"

namespace {

TEST(FirstDotStem, LooksOnlyAtTheFileNamePart) {
  const struct {
    const char* path;
    // The dot stays on the stem, so an extension can be appended directly; without a dot the whole
    // path comes back.
    const char* stem;
  } cases[] = {
      {"C:\\QDR\\QUINDARA.DAT", "C:\\QDR\\QUINDARA."},
      {"D:\\BBS.2\\QDR\\QUINDARA.DAT", "D:\\BBS.2\\QDR\\QUINDARA."},
      {"..\\QDR\\QUINDARA.DAT", "..\\QDR\\QUINDARA."},
      {"\\QUINDARA.DAT", "\\QUINDARA."},
      {"QUINDARA.DAT", "QUINDARA."},
      {"A.B.C", "A."},
      {"C:\\DIR.X\\NODOT", "C:\\DIR.X\\NODOT"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstDotStem(c.path), c.stem) << c.path;
}

TEST(RecordFields, NameColumnsAndFirstField) {
  const struct {
    const char* line;
    // Columns 13 to 48, with blanks trimmed at both ends but tabs kept.
    const char* name;
    // Runs through the first blank and includes it, so a leading blank gives " " and a line
    // without blanks gives "".
    const char* firstField;
  } cases[] = {
      {"X123        JOHN DOE", "JOHN DOE", "X123 "},
      {"X123ABCDEFGHJOHN", "JOHN", ""},
      {"X123        JOHN DOE                            555-1234 1994", "JOHN DOE", "X123 "},
      {"X123         JOHN DOE                           rest", "JOHN DOE", "X123 "},
      {"X123        \t JOHN\tDOE\t ", "\t JOHN\tDOE\t", "X123 "},
      {"123456789012", "", ""},
      {"", "", ""},
      {"[VERIFIED]", "", ""},
      // A name field of blanks only, and a name followed by exactly eight.
      {"X123                                                rest", "", "X123 "},
      {"X123        ABCDEFGHIJKLMNOPQRSTUVWXYZ12        rest", "ABCDEFGHIJKLMNOPQRSTUVWXYZ12", "X123 "},
      {" ;X123      GONE USER", "GONE USER", " "},
      {";X123       GONE USER", "GONE USER", ";X123 "},
      // Column 48 is the last of the name; column 49 is not looked at.
      {"ABCDEFGHIJKL123456789012345678901234567890123456X", "123456789012345678901234567890123456", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecordUserName(c.line), c.name) << c.line;
    EXPECT_EQ(RecordFirstField(c.line), c.firstField) << c.line;
  }
}

}  // namespace
