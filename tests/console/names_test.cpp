// Names from callers of the BBS written as text: no byte of a name acts, on
// a terminal or in redirected output; and in a UTF-8 locale the redirected
// stream carries the code page 437 letters as UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_harness.h"
#include "support/vterm_screen.h"

namespace {

using namespace std::string_literals;

// The bytes of a name that would act if they were written as the system's
// own text, and a few letters of the high half.
struct NameByte {
  unsigned char byte;
  std::string redirected;  // outside a UTF-8 locale
  std::string utf8;        // in a UTF-8 locale
};

const std::vector<NameByte> kNameBytes = {
    {0x00, " ", " "},          {0x07, "?", "?"},          {0x08, "?", "?"},          {0x09, "?", "?"},
    {0x0A, "?", "?"},          {0x0B, "?", "?"},          {0x0C, "?", "?"},          {0x0D, "?", "?"},
    {0x1A, "?", "?"},          {0x1B, "?", "?"},          {0x1C, "?", "?"},          {0x1F, "?", "?"},
    {0x7F, "?", "?"},          {0x81, "\x81", "\xC3\xBC"}, {0x9B, "\x9B", "\xC2\xA2"}, {0xB3, "\xB3", "\xE2\x94\x82"},
    {0xFF, "\xFF", "\xC2\xA0"},
};

TEST(ConsoleNames, RedirectedEveryByteTakesOneColumnAndNoneActs) {
  for (const bool utf8 : {false, true}) {
    for (const NameByte& b : kNameBytes) {
      SCOPED_TRACE(testing::Message() << "byte " << static_cast<int>(b.byte) << (utf8 ? " UTF-8" : " 8-bit"));
      ConsoleHarness h(ScreenKind::Redirected, utf8);
      WriteText(h.console, "ab");
      WriteName(h.console, "N"s + static_cast<char>(b.byte) + "M");
      // The column after the name is one on per byte: TabTo 10 writes
      // blanks from column 6.
      TabTo(h.console, 10);
      EXPECT_EQ(h.output, "") << "a bell in a name sends nothing at once";
      EXPECT_EQ(h.Flushed(), "abN" + (utf8 ? b.utf8 : b.redirected) + "M    ");
    }
  }
}

TEST(ConsoleNames, RedirectedNameKeepsTheFitRule) {
  ConsoleHarness h(ScreenKind::Redirected, false);
  WriteText(h.console, std::string(59, '.'));
  WriteName(h.console, std::string(21, '\x0c'));  // ends in column 80
  WriteName(h.console, "\r"s);                    // does not fit: a line end first
  EXPECT_EQ(h.Flushed(), std::string(59, '.') + std::string(21, '?') + "\r\n?");
  EXPECT_EQ(h.console.outputColumn, 2);
}

TEST(ConsoleNames, OnATerminalEveryByteIsACell) {
  for (const NameByte& b : kNameBytes) {
    SCOPED_TRACE(static_cast<int>(b.byte));
    ConsoleHarness h(ScreenKind::Terminal);
    BannerSteps(h.console);
    h.TakeOutput();
    WriteNameAt(h.console, 3, 24, "N"s + static_cast<char>(b.byte) + "M");
    EXPECT_EQ(h.Cells(3, 24, 3), "N"s + static_cast<char>(b.byte) + "M");
    EXPECT_EQ(h.console.cursorRow, 3);
    EXPECT_EQ(h.console.cursorColumn, 27);
    // The banner is still there: nothing cleared, nothing moved.
    EXPECT_EQ(h.Cells(3, 5, 7), "LOADING");
    const std::string sent = h.TakeOutput();
    EXPECT_EQ(sent.find('\a'), std::string::npos);
    if (VtermAvailable()) {
      const EmulatedScreen screen = EmulateTerminal(sent, kScreenRows, kScreenColumns);
      EXPECT_EQ(screen.At(3, 25).glyph, Cp437Glyph(b.byte));
      EXPECT_EQ(screen.At(3, 26).glyph, U'M');
      EXPECT_EQ(screen.bells, 0);
    }
  }
}

// The eight-bytes-at-a-time scan finds a letter of the high half wherever it
// stands, next to a control byte or not, and the column counts it as one.
TEST(ConsoleNames, Utf8LettersAtEveryPlaceOfALongText) {
  for (const std::size_t length : {1u, 7u, 8u, 9u, 16u, 17u, 30u}) {
    for (std::size_t place = 0; place < length; ++place) {
      SCOPED_TRACE(testing::Message() << "length " << length << ", place " << place);
      std::string text(length, 'a');
      text[place] = '\x81';
      std::string expected(length, 'a');
      expected.replace(place, 1, "\xC3\xBC");
      if (place + 1 < length) {
        text[place + 1] = '\x01';
        expected.replace(place + 2, 1, "?");
      }
      ConsoleHarness h(ScreenKind::Redirected, true);
      WriteText(h.console, text);
      EXPECT_EQ(h.console.outputColumn, static_cast<int>(length) + 1);
      EXPECT_EQ(h.Flushed(), expected);
    }
  }
}

// A byte with a rule at every place of names of these lengths: still one
// column a byte, the byte written by its rule.
void ExpectRuledByteAtEveryPlace(const std::vector<std::size_t>& lengths) {
  const std::vector<NameByte> kRuled = {kNameBytes[0], kNameBytes[1], kNameBytes[12], kNameBytes[13]};
  for (const bool utf8 : {false, true}) {
    for (const std::size_t length : lengths) {
      for (std::size_t place = 0; place < length; ++place) {
        for (const NameByte& b : kRuled) {
          SCOPED_TRACE(testing::Message() << "length " << length << ", place " << place << ", byte "
                                          << static_cast<int>(b.byte) << (utf8 ? " UTF-8" : " 8-bit"));
          std::string name(length, 'n');
          name[place] = static_cast<char>(b.byte);
          std::string expected(length, 'n');
          expected.replace(place, 1, utf8 ? b.utf8 : b.redirected);
          ConsoleHarness h(ScreenKind::Redirected, utf8);
          WriteName(h.console, name);
          EXPECT_EQ(h.console.outputColumn, static_cast<int>(length) + 1);
          EXPECT_EQ(h.Flushed(), expected);
        }
      }
    }
  }
}

// Names are looked at a word at a time as they go out: a byte with a rule is
// found at every place of names around the size of a word and of the longest
// name column, and the name is still one column a byte.
TEST(ConsoleNames, RedirectedRuledByteAtEveryPlaceOfALongName) { ExpectRuledByteAtEveryPlace({7, 8, 9, 15, 16, 17, 36}); }

// A short name is looked at and copied in pieces of sixteen, the last ones
// overlapping: around the sizes where the pieces change, and beyond them.
TEST(ConsoleNames, RedirectedRuledByteWhereThePiecesOfANameMeet) {
  ExpectRuledByteAtEveryPlace({1, 31, 32, 33, 47, 48, 49, 64});
}

}  // namespace
