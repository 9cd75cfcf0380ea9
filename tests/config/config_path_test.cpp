#include <gtest/gtest.h>

#include "config/config.h"

namespace {

struct PathCase {
  const char* tail;
  const char* qdr;
  const char* path;
};

TEST(ConfigFilePath, ArgumentEnvironmentAndCurrentDirectory) {
  const PathCase cases[] = {
      {"", "", "QUINDARA.CFG"},
      {"c:\\bbs", "D:\\OTHER", "C:\\BBS\\QUINDARA.CFG"},  // the argument wins
      {"", "d:\\other", "D:\\OTHER\\QUINDARA.CFG"},
      {"c:\\bbs\\night.cfg", "", "C:\\BBS\\NIGHT.CFG"},
      {"D:\\OLD.CFGS", "", "D:\\OLD.CFGS"},                // ".CFG" anywhere names the file
      {"c:\\bbs\\night.cfg", "D:\\X", "C:\\BBS\\NIGHT.CFG"},
      {"", "C:\\X.CFG", "C:\\X.CFG\\QUINDARA.CFG"},       // QDR always names a directory
      {"", "c:\\bbs\\", "C:\\BBS\\\\QUINDARA.CFG"},       // no trailing-backslash check
      {"   c:\\bbs", "", "C:\\BBS\\QUINDARA.CFG"},        // left-trimmed
      {"c:\\bbs  x ", "", "C:\\BBS  X \\QUINDARA.CFG"},   // inner and trailing blanks stay
      {"   ", "c:\\q", "C:\\Q\\QUINDARA.CFG"},           // blanks alone are no argument
      {"", " c:\\q ", " C:\\Q \\QUINDARA.CFG"},          // QDR is taken untrimmed
      {"x.cfg\t", "", "X.CFG\t"},                        // only blanks are trimmed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConfigFilePath(c.tail, c.qdr), c.path) << "tail \"" << c.tail << "\" QDR \"" << c.qdr << "\"";
  }
}

}  // namespace
