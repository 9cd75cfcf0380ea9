// The renderer: the bytes it sends for a few operations, and what a strict
// terminal makes of them compared with the screen model.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "console_harness.h"
#include "console/console_internal.h"
#include "terminal_emulator.h"

namespace {

// The SGR colour numbers by name, and the PC colours 0 to 7 in their order.
enum Sgr { kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7 };
constexpr int kPcColour[8] = {kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kYellow, kWhite};

// Every cell of the model that fits on the terminal, and the cursor.
void ExpectShowsModel(TerminalEmulator& t, const ConsoleState& c) {
  EXPECT_EQ(t.faults, std::vector<std::string>{});
  const int rows = std::min(t.rows, kScreenRows);
  const int columns = std::min(t.columns, kScreenColumns);
  char32_t glyphs[256];
  for (int byte = 0; byte < 256; ++byte) {
    glyphs[byte] = FirstCharacter(CellGlyph(static_cast<unsigned char>(byte), c.view.utf8));
  }
  int wrong = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int col = 1; col <= columns; ++col) {
      const ScreenCell& cell = c.cells[r - 1][col - 1];
      StrictCell expected;
      expected.character = glyphs[cell.character];
      if (c.view.colour) {
        const int foreground = cell.attribute & 0x0F;
        expected.foreground = kPcColour[foreground % 8] + (foreground >= 8 ? 8 : 0);
        expected.background = kPcColour[(cell.attribute >> 4) & 7];
        expected.blink = (cell.attribute & 0x80) != 0;
      }
      if (!(t.At(r, col) == expected) && ++wrong <= 5) ADD_FAILURE() << "cell " << r << "," << col;
    }
  }
  EXPECT_EQ(t.row, std::min(c.cursorRow, t.rows));
  EXPECT_EQ(t.column, std::min({c.cursorColumn, kScreenColumns, t.columns}));
}

std::string At(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

TEST(TerminalRenderer, TheFirstClearWipesTheTerminalAndDrawsEveryCell) {
  ConsoleHarness h(ScreenKind::Terminal);
  ClearScreen(h.console);
  std::string expected = "\x1b[0m\x1b[2J" + At(1, 1) + "\x1b[0;37;40m" + std::string(80, ' ');
  for (int row = 2; row <= 25; ++row) expected += At(row, 1) + std::string(80, ' ');
  expected += At(1, 1);
  const std::string sent = h.TakeOutput();
  EXPECT_EQ(sent, expected);
  TerminalEmulator t;
  t.Feed(sent);
  ExpectShowsModel(t, h.console);

  // A second clear in the same colour changes no cell.
  MoveCursor(h.console, 5, 5);
  ClearScreen(h.console);
  EXPECT_EQ(h.TakeOutput(), "");
}

TEST(TerminalRenderer, SendsOnlyTheCellsThatChanged) {
  ConsoleHarness h(ScreenKind::Terminal);
  BannerSteps(h.console);
  TerminalEmulator t;
  t.Feed(h.TakeOutput());
  ExpectShowsModel(t, h.console);

  // The same text again over itself: nothing to send.
  MoveCursor(h.console, 3, 5);
  WriteText(h.console, "LOADING QUINDARA.CFG FILE");
  EXPECT_EQ(h.TakeOutput(), "");

  // Two runs of changed cells: one cursor move each; the pen already holds the
  // current colour, and the cursor ends where the text did.
  MoveCursor(h.console, 5, 10);
  WriteText(h.console, "ab");
  MoveCursor(h.console, 5, 20);
  WriteText(h.console, "cd");
  EXPECT_EQ(h.TakeOutput(), At(5, 10) + "ab" + At(5, 20) + "cd");

  // The pen follows the current colour even when no cell is drawn in it, so
  // that what the terminal shows after the run is in the colour left set.
  SetColour(h.console, 7, 0);
  FlushConsole(h.console);
  EXPECT_EQ(h.TakeOutput(), "\x1b[0;37;40m");

  // Overwriting part of a text sends only the cells that differ.
  MoveCursor(h.console, 3, 5);
  SetColour(h.console, 12, 0);
  WriteText(h.console, "LOADING");
  SetColour(h.console, 15, 0);
  WriteText(h.console, " QUINDARA.DAT");
  EXPECT_EQ(h.TakeOutput(), At(3, 5) + "\x1b[0;91;40mLOADING" + At(3, 22) + "\x1b[0;97;40mDAT");
}

TEST(TerminalRenderer, PcColoursAsSgr) {
  struct Colour {
    int foreground, background;
    const char* sgr;
  };
  const Colour colours[] = {
      {0, 0, "30;40"},   {1, 0, "34;40"},  {2, 0, "32;40"},  {3, 0, "36;40"},   {4, 0, "31;40"},
      {5, 0, "35;40"},   {6, 0, "33;40"},  {7, 0, "37;40"},  {8, 0, "90;40"},   {9, 0, "94;40"},
      {10, 0, "92;40"},  {11, 0, "96;40"}, {12, 0, "91;40"}, {13, 0, "95;40"},  {14, 0, "93;40"},
      {15, 0, "97;40"},  {7, 1, "37;44"},  {7, 4, "37;41"},  {7, 6, "37;43"},   {7, 9, "37;44"},
      {7, 15, "37;47"},  {20, 0, "31;40;5"}, {31, 1, "97;44;5"},
  };
  for (const Colour& colour : colours) {
    ConsoleHarness h(ScreenKind::Terminal);
    SetColour(h.console, 14, 5);  // a colour of none of the cases
    ClearScreen(h.console);
    h.TakeOutput();
    SetColour(h.console, colour.foreground, colour.background);
    WriteText(h.console, "x");
    EXPECT_EQ(h.TakeOutput(), std::string("\x1b[0;") + colour.sgr + "mx")
        << colour.foreground << " on " << colour.background;
  }
}

TEST(TerminalRenderer, ThePendingWrapShowsOnColumn80) {
  ConsoleHarness h(ScreenKind::Terminal);
  ClearScreen(h.console);
  TerminalEmulator t;
  t.Feed(h.TakeOutput());
  MoveCursor(h.console, 25, 1);
  WriteText(h.console, std::string(80, '#'));
  const std::string sent = h.TakeOutput();
  EXPECT_EQ(sent, At(25, 1) + std::string(80, '#') + At(25, 80));
  t.Feed(sent);
  ExpectShowsModel(t, h.console);
}

TEST(TerminalRenderer, TheBellComesAfterEverythingBeforeIt) {
  ConsoleHarness h(ScreenKind::Terminal);
  ClearScreen(h.console);
  h.TakeOutput();
  WriteText(h.console, "ab\acd");
  EXPECT_EQ(h.output, "ab\a");  // sent at once, without waiting for a frame
  EXPECT_EQ(h.Flushed(), "ab\acd");
}

TEST(TerminalRenderer, NoColour) {
  ConsoleHarness h(ScreenKind::Terminal, true, false);
  BannerSteps(h.console);
  SetColour(h.console, 28, 3);
  WriteLine(h.console, " blinking");
  const std::string sent = h.TakeOutput();
  TerminalEmulator t;
  t.Feed(sent);
  ExpectShowsModel(t, h.console);
  EXPECT_EQ(t.colourSequences, 1);  // the reset before the first clear
  EXPECT_EQ(sent.find("\x1b[0;"), std::string::npos);
}

TEST(TerminalRenderer, ALargerTerminalShowsTheScreenAtItsTopLeft) {
  ConsoleHarness h(ScreenKind::Terminal);
  h.rows = 43;
  h.columns = 132;
  TerminalEmulator t(43, 132);
  // What an earlier program left on the terminal.
  for (StrictCell& cell : t.cells) cell.character = U'@';
  BannerSteps(h.console);
  t.Feed(h.TakeOutput());
  ExpectShowsModel(t, h.console);
  EXPECT_EQ(t.At(1, 81), StrictCell{});
  EXPECT_EQ(t.At(26, 1), StrictCell{});
  EXPECT_EQ(t.At(43, 132), StrictCell{});
}

// A terminal smaller than the screen shows the part that fits; the rest is
// left out and the terminal never wraps or scrolls.
TEST(TerminalRenderer, ASmallerTerminalShowsThePartThatFits) {
  ConsoleHarness h(ScreenKind::Terminal);
  h.rows = 20;
  h.columns = 60;
  TerminalEmulator t(20, 60);
  BannerSteps(h.console);
  MoveCursor(h.console, 22, 5);
  WriteText(h.console, "below the terminal");
  MoveCursor(h.console, 20, 1);
  WriteText(h.console, std::string(80, '='));
  t.Feed(h.TakeOutput());
  ExpectShowsModel(t, h.console);
  EXPECT_EQ(t.row, 20);
  EXPECT_EQ(t.column, 60);
  MoveCursor(h.console, 24, 70);
  t.Feed(h.TakeOutput());
  ExpectShowsModel(t, h.console);
}

TEST(TerminalRenderer, ATerminalThatChangesItsSizeIsDrawnAfresh) {
  ConsoleHarness h(ScreenKind::Terminal);
  BannerSteps(h.console);
  h.TakeOutput();
  h.rows = 30;
  h.columns = 100;
  MoveCursor(h.console, 4, 1);
  WriteText(h.console, "after");
  const std::string sent = h.TakeOutput();
  TerminalEmulator t(30, 100);
  for (StrictCell& cell : t.cells) cell.character = U'@';
  t.Feed(sent);
  EXPECT_EQ(t.clears, 1);
  ExpectShowsModel(t, h.console);
}

// Asking the terminal's size costs a call: it is asked again only after the
// terminal has said it changed (SIGWINCH), however many frames go out.
TEST(TerminalRenderer, TheSizeIsAskedOnlyAfterTheTerminalSaysItChanged) {
  ConsoleHarness h(ScreenKind::Terminal);
  BannerSteps(h.console);
  for (int frame = 0; frame < 40; ++frame) {
    WriteAt(h.console, 3 + frame % 20, 28, "A NAME");
    FlushConsole(h.console);
  }
  EXPECT_EQ(h.sizeQuestions, 0);
  h.rows = 30;
  for (int frame = 0; frame < 40; ++frame) {
    WriteAt(h.console, 3 + frame % 20, 28, "ANOTHER");
    FlushConsole(h.console);
  }
  EXPECT_EQ(h.sizeQuestions, 1);
  EXPECT_EQ(h.console.view.rows, 30);
}

TEST(TerminalRenderer, TextBeforeAnyClearIsDrawnInPlace) {
  ConsoleHarness h(ScreenKind::Terminal);
  MoveCursor(h.console, 2, 3);
  WriteText(h.console, "hi");
  EXPECT_EQ(h.TakeOutput(), At(2, 3) + "\x1b[0;37;40mhi");
}

TEST(TerminalRenderer, RawOutputLeavesTheTerminalToBeDrawnAgain) {
  ConsoleHarness h(ScreenKind::Terminal);
  BannerSteps(h.console);
  h.TakeOutput();
  const std::string raw = "\r\nError 68 occurred";
  WriteRawOutput(h.console, raw);
  EXPECT_EQ(h.output, raw);
  // Nothing of the model changed: the report stays as it was written, also
  // through the further raw lines and the flush at the end of the run.
  const std::string prompt = "\r\nHit any key to return to system";
  WriteRawOutput(h.console, prompt);
  SetColour(h.console, 7, 0);
  FlushConsole(h.console);
  EXPECT_EQ(h.output, raw + prompt);
  // A change of the model draws the whole screen again.
  WriteText(h.console, "x");
  TerminalEmulator t;
  t.Feed(h.TakeOutput().substr(raw.size() + prompt.size()));
  ExpectShowsModel(t, h.console);
}

// Whatever the operations do (scrolls, clears, control bytes, the pending
// wrap), the terminal shows the model after every frame.
TEST(TerminalRenderer, RandomOperationsAlwaysShowTheModel) {
  struct Size {
    int rows, columns;
  };
  for (const Size size : {Size{25, 80}, Size{20, 60}, Size{30, 100}}) {
    ConsoleHarness h(ScreenKind::Terminal);
    h.rows = size.rows;
    h.columns = size.columns;
    TerminalEmulator t(size.rows, size.columns);
    std::mt19937 random(7);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    ClearScreen(h.console);
    for (int step = 0; step < 3000; ++step) {
      switch (below(8)) {
        case 0:
          MoveCursor(h.console, 1 + below(25), 1 + below(80));
          break;
        case 1:
          SetColour(h.console, below(32), below(16));
          break;
        case 2:
        case 3: {
          std::string text(static_cast<std::size_t>(below(90)), 'a');
          // Mostly letters, some of every other byte but the clearing 12.
          for (char& c : text) c = static_cast<char>(below(4) == 0 ? below(256) : 'a' + below(26));
          std::replace(text.begin(), text.end(), '\x0c', 'z');
          if (below(2)) WriteText(h.console, text); else WriteLine(h.console, text);
          break;
        }
        case 4:
          TabTo(h.console, below(180) - 5);
          break;
        case 5:
          if (below(20) == 0) ClearScreen(h.console);
          break;
        default:
          t.Feed(h.TakeOutput());
          ExpectShowsModel(t, h.console);
          if (HasFailure()) return;
      }
    }
  }
}

TEST(TerminalFrames, SentOnceASixtiethHasPassed) {
  ConsoleHarness h(ScreenKind::Terminal);
  h.now = 1000000000;
  ClearScreen(h.console);
  EXPECT_EQ(h.writes, 1);  // the first frame is due at once
  h.now += 5000000;
  MoveCursor(h.console, 3, 5);
  WriteText(h.console, "LOADING");
  h.now += 10000000;  // 15 ms after the last send
  WriteText(h.console, " QUINDARA");
  EXPECT_EQ(h.writes, 1);
  h.now += 2000000;  // 17 ms
  MoveCursor(h.console, 4, 1);
  EXPECT_EQ(h.writes, 2);
  // The blank between the words was already there.
  EXPECT_NE(h.output.find(At(3, 5) + "LOADING" + At(3, 13) + "QUINDARA" + At(4, 1)), std::string::npos);
  FlushConsole(h.console);  // nothing gathered: nothing written
  EXPECT_EQ(h.writes, 2);

  h.console.view.gather = false;
  WriteText(h.console, "a");
  WriteText(h.console, "b");
  EXPECT_EQ(h.writes, 4);
}

}  // namespace
