// Text from the BBS's files never reaches the terminal as a control sequence:
// names that carry escape sequences, C1 bytes and control bytes are drawn as
// the glyphs of their cells, and the bytes with a meaning act on the model.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console_harness.h"
#include "console/console_internal.h"
#include "terminal_emulator.h"

namespace {

using namespace std::string_literals;

const std::vector<std::string> kHostileNames = {
    "\x1b]0;owned by a caller\x07",     // title change, ended by a bell
    "\x1b]2;title\x1b\\",               // title change, ended by ST
    "\x1b[2J\x1b[H\x1b[31mRed Caller",  // clear, home, colour
    "\x1b[10;10H\x1b[0m\x1b[?25l",      // cursor move, reset, hidden cursor
    "\x9b" "31m\x9d" "0;x\x9c\x90q\x9c",  // C1 CSI, OSC, ST, DCS
    "\x1b" "c\x1b(0lqk\x0e\x0f",        // full reset, line drawing, shifts
    "Caller\x7f\x08\x08\x85\x84\xff",   // DEL, backspaces, NEL, IND
    "Tab\tCR\rLF\nVT\x0b" "FF\x0c" "end",  // bytes the character rules act on
    "\x1c\x1d\x1e\x1f\x01\x02\x1a\x1b\0"s,
};

// Everything a run would draw for these names as records.
std::string DrawRecords(ConsoleHarness& h) {
  ConsoleState& c = h.console;
  BannerSteps(c);
  int row = 3;
  for (const std::string& name : kHostileNames) {
    SetColour(c, 15, 0);
    MoveCursor(c, row, 28);
    WriteText(c, std::string(50, ' '));
    MoveCursor(c, row, 28);
    WriteText(c, name);
    SetColour(c, 12, 0);
    MoveCursor(c, row, 65);
    WriteText(c, " (purged)");
    row = std::min(row + 1, 24);
  }
  return h.TakeOutput();
}

struct Setting {
  bool utf8, colour, gather;
};

class HostileNames : public ::testing::TestWithParam<Setting> {};

TEST_P(HostileNames, ReachTheTerminalOnlyAsGlyphs) {
  const Setting setting = GetParam();
  ConsoleHarness h(ScreenKind::Terminal, setting.utf8, setting.colour);
  h.console.view.gather = setting.gather;
  const std::string sent = DrawRecords(h);

  // A strict terminal finds nothing but the renderer's own sequences, and
  // shows the model's cells.
  TerminalEmulator t;
  t.Feed(sent);
  EXPECT_EQ(t.faults, std::vector<std::string>{});
  int bells = 0;
  for (const std::string& name : kHostileNames) bells += static_cast<int>(std::count(name.begin(), name.end(), '\a'));
  EXPECT_EQ(t.bells, bells);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      ASSERT_EQ(t.At(r, col).character,
                FirstCharacter(CellGlyph(h.console.cells[r - 1][col - 1].character, setting.utf8)))
          << r << "," << col;
    }
  }
  if (!setting.utf8) {
    for (char byte : sent) ASSERT_LT(static_cast<unsigned char>(byte), 0x80);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, HostileNames,
                         ::testing::Values(Setting{true, true, true}, Setting{true, true, false},
                                           Setting{false, true, true}, Setting{true, false, true},
                                           Setting{false, false, false}));

TEST(HostileNames, AnEscapeIsACellWithItsGlyph) {
  ConsoleHarness h(ScreenKind::Terminal);
  ClearScreen(h.console);
  h.TakeOutput();
  MoveCursor(h.console, 3, 28);
  WriteText(h.console, "\x1b[2J\x9b" "5n");
  EXPECT_EQ(h.TakeOutput(), "\x1b[3;28H←[2J¢5n");

  ConsoleHarness ascii(ScreenKind::Terminal, false);
  ClearScreen(ascii.console);
  ascii.TakeOutput();
  WriteText(ascii.console, "\x1b]0;x\x07\0y"s);
  EXPECT_EQ(ascii.TakeOutput(), "?]0;x\a y");
}

TEST(Glyphs, CodePage437) {
  struct Glyph {
    unsigned char byte;
    char32_t shown;
  };
  const Glyph glyphs[] = {
      {0, U' '},         {1, U'\u263A'},    {2, U'\u263B'},    {3, U'\u2665'},    {6, U'\u2660'},
      {8, U'\u25D8'},    {14, U'\u266B'},   {15, U'\u263C'},   {16, U'\u25BA'},   {19, U'\u203C'},
      {20, U'\u00B6'},   {21, U'\u00A7'},   {22, U'\u25AC'},   {23, U'\u21A8'},   {24, U'\u2191'},
      {25, U'\u2193'},   {26, U'\u2192'},   {27, U'\u2190'},   {'A', U'A'},       {'~', U'~'},
      {127, U'\u2302'},  {0x80, U'\u00C7'}, {0x81, U'\u00FC'}, {0x9B, U'\u00A2'}, {0x9F, U'\u0192'},
      {0xB0, U'\u2591'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFB, U'\u221A'},
      {0xFF, U'\u00A0'},
  };
  for (const Glyph& glyph : glyphs) {
    EXPECT_EQ(FirstCharacter(CellGlyph(glyph.byte, true)), glyph.shown) << int(glyph.byte);
  }
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    TerminalEmulator one(1, 2);
    one.Feed(CellGlyph(b, true));
    EXPECT_EQ(one.faults, std::vector<std::string>{}) << byte;
    EXPECT_EQ(one.column, 2) << "one character for " << byte;
    const std::string_view ascii = CellGlyph(b, false);
    ASSERT_EQ(ascii.size(), 1u);
    const bool printable = byte >= 32 && byte < 127;
    EXPECT_EQ(ascii[0], printable ? static_cast<char>(byte) : byte == 0 ? ' ' : '?') << byte;
  }
}

// The table of the code page against the C library's converter, where this
// machine has one: bytes 128 to 255 are its letters, byte for byte. (Below
// 128 the converter gives the controls back, which the screen draws as
// pictures; the samples above hold those.)
TEST(Glyphs, CodePage437HighHalfIsTheConverters) {
  iconv_t convert = ::iconv_open("UTF-8", "CP437");
  if (convert == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter";
  for (int byte = 128; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    char out[8];
    char* inPointer = &in;
    char* outPointer = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(::iconv(convert, &inPointer, &inLeft, &outPointer, &outLeft), static_cast<std::size_t>(-1)) << byte;
    EXPECT_EQ(CellGlyph(static_cast<unsigned char>(byte), true), std::string_view(out, sizeof out - outLeft)) << byte;
  }
  ::iconv_close(convert);
}

}  // namespace
