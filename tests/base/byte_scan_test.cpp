// The eight-bytes-at-a-time scan against a byte-by-byte one: every length
// around the word size, every start, the stopping byte at every place (or
// nowhere), among bytes just above the limit and high bytes.
#include <gtest/gtest.h>

#include <string>

#include "base/bytes.h"

namespace {

std::size_t SlowFirstBelow(const std::string& text, std::size_t from, unsigned char limit) {
  std::size_t at = from;
  while (at < text.size() && static_cast<unsigned char>(text[at]) >= limit) ++at;
  return at;
}

TEST(ByteScan, FirstByteBelowIsFoundWhereverItStands) {
  constexpr unsigned char kLimit = 0x1B;
  const char kBackgrounds[] = {static_cast<char>(kLimit), 'x', static_cast<char>(0x80), static_cast<char>(0xFF)};
  const char kStoppers[] = {0x00, 0x0D, static_cast<char>(kLimit - 1)};
  for (std::size_t length = 0; length <= 33; ++length) {
    for (const char background : kBackgrounds) {
      for (const char stopper : kStoppers) {
        // place == length: no stopping byte at all.
        for (std::size_t place = 0; place <= length; ++place) {
          std::string text(length, background);
          if (place < length) text[place] = stopper;
          for (std::size_t from = 0; from <= length; ++from) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", stop at " << place << ", from " << from);
            ASSERT_EQ(FirstByteBelow(text, from, kLimit), SlowFirstBelow(text, from, kLimit));
          }
        }
      }
    }
  }
}

TEST(ByteScan, TheFirstOfTwoStoppersIsFound) {
  for (std::size_t first = 0; first < 24; ++first) {
    for (std::size_t second = first + 1; second < 24; ++second) {
      std::string text(24, 'x');
      text[first] = '\n';
      text[second] = '\0';
      ASSERT_EQ(FirstByteBelow(text, 0, 32), first) << first << " " << second;
      ASSERT_EQ(FirstByteBelow(text, first + 1, 32), second) << first << " " << second;
    }
  }
}

}  // namespace
