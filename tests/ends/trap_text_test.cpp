/*
 * Checks the two texts built from a failure's code and section: the short report, such as
 * 5300:1004, and the longer unrecoverable message, which adds an address in hexadecimal.
 */
#include <gtest/gtest.h>

#include "ends/ends.h"

// Code 123 keeps only 23 and gives 2300; the section is not padded, so 0 stays one digit.
TEST(ProgramErrorReport, KeepsTheCodesLastTwoDigitsAndTheSection) {
  struct Case {
    int code, section;
    const char* text;
  } cases[] = {
      {5, 1007, "0500:1007"},   {53, 1004, "5300:1004"}, {62, 1007, "6200:1007"},
      {123, 1000, "2300:1000"}, {0, 0, "0000:0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramErrorReport(c.code, c.section), c.text) << c.code;
  }
}

TEST(UnrecoverableMessage, NamesTheCodeTheSectionAndTheAddress) {
  EXPECT_EQ(UnrecoverableMessage(68, 1008, 0x1A2B, 0x00FF),
            "\r\nError 68 occurred in line 1008 of module PURVEKP  at address 1A2B:00FF\r\n");
  EXPECT_EQ(UnrecoverableMessage(5, 1003, 0, 1),
            "\r\nError 05 occurred in line 1003 of module PURVEKP  at address 0000:0001\r\n");
  // Codes without a message of their own, and failures of the system itself.
  EXPECT_EQ(UnrecoverableMessage(1, 1000, 0xFFFF, 0xFFFF),
            "\r\nUnprintable error in line 1000 of module PURVEKP  at address FFFF:FFFF\r\n");
  // Only the line break and opening words are compared here.
  EXPECT_EQ(UnrecoverableMessage(77, 1006, 0, 0).substr(0, 19), "\r\nUnprintable error");
  EXPECT_EQ(UnrecoverableMessage(0x1000, 1005, 0, 0).substr(0, 16), "\r\nInternal error");
}
