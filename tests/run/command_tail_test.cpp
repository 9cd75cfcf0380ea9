/*
 * Pins how CommandTail joins arguments with one space, uppercases ASCII letters only, trims
 * leading but not trailing blanks and stops at a carriage return.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run.h"

TEST(CommandTail, JoinsFoldsAndLeftTrims) {
  struct Case {
    std::vector<std::string> arguments;
    const char* tail;
  } cases[] = {
      {{}, ""},
      {{"c:\\bbs  x "}, "C:\\BBS  X "},
      {{"  c:\\bbs"}, "C:\\BBS"},
      {{"c:\\a", "b.cfg"}, "C:\\A B.CFG"},
      {{"d:\\x\rjunk"}, "D:\\X"},
      {{"\xe4\xf6"}, "\xe4\xf6"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandTail(c.arguments), c.tail);
  }
}
