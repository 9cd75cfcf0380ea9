// Trimming blanks a word at a time against the byte-by-byte answer: every
// length around the word size and more, every run of blanks at either end,
// and bytes next to a blank that are no blank (a tab, a NUL, 0xA0).
#include <gtest/gtest.h>

#include <string>

#include "base/bytes.h"

namespace {

TEST(TrimBlanks, EveryRunOfBlanksAtEitherEnd) {
  for (const char inner : {'n', '\t', '\0', static_cast<char>(0xA0)}) {
    for (std::size_t core = 0; core <= 18; ++core) {
      for (std::size_t lead = 0; lead <= 18; ++lead) {
        for (std::size_t trail = 0; trail <= 18; ++trail) {
          SCOPED_TRACE(testing::Message() << "core " << core << ", lead " << lead << ", trail " << trail
                                          << ", byte " << static_cast<int>(static_cast<unsigned char>(inner)));
          // The core keeps a blank inside, which no trim may touch.
          std::string middle(core, inner);
          if (core >= 3) middle[core / 2] = ' ';
          const std::string text = std::string(lead, ' ') + middle + std::string(trail, ' ');
          const std::string_view view(text);
          EXPECT_EQ(TrimRight(view), std::string_view(text).substr(0, core == 0 ? 0 : lead + core));
          EXPECT_EQ(TrimLeft(view), std::string_view(text).substr(core == 0 ? text.size() : lead));
          EXPECT_EQ(TrimBlanks(view), std::string_view(middle));
          // The answers are views of the text itself.
          EXPECT_EQ(TrimRight(view).data(), text.data());
        }
      }
    }
  }
}

}  // namespace
