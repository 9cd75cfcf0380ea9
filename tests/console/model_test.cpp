// The screen model: where bytes land, line ends, the scroll region, the
// control bytes at the screen's edges, and the range failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "console_harness.h"
#include "base/failure.h"

namespace {

using namespace std::string_literals;

// Runs short scripts of console calls on a terminal-kind console and compares the cells, cursor
// and bells they leave. A table holds the cases, and each gets its own harness and a cleared
// screen, so nothing carries over from one to the next. Separate tests cover attributes, range
// failures, a console without a screen, and the banner. Rows and columns count from 1 in the calls
// and from 0 in the cells array. A cursor column of 81 is the pending wrap: the row is full, but
// the line has not ended yet.
struct CellsAt {
  int row, column;
  std::string text;  // the characters from that column on
};

// Only the listed cells are compared, so an entry with an empty list checks just the cursor and
// the bells.
struct ModelCase {
  const char* name;
  std::function<void(ConsoleState&)> steps;
  int row, column;  // where the cursor ends
  std::vector<CellsAt> cells;
  int bells = 0;
};
// gtest would print the raw bytes of a case, padding included.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

// Must stay above the table: the expected cells copy it while the table is built, and objects of
// one file are initialised in the order they are defined.
const std::string k80(80, 'x');

// Marks rows 1, 2, 24 and 25 so that a scroll shows.
void MarkRows(ConsoleState& c) {
  // Leaves the cursor at row 25, column 6, behind the last mark.
  for (int row : {1, 2, 24, 25}) {
    MoveCursor(c, row, 1);
    WriteText(c, "row" + std::to_string(row));
  }
}

// Many expected texts take in a blank before or after what was written, so that a stray character
// beside it fails too.
const std::vector<ModelCase> kModelCases = {
    {"80 bytes from 1,1 leave the pending wrap", [](ConsoleState& c) {
       MoveCursor(c, 1, 1);
       WriteText(c, k80);
     }, 1, 81, {{1, 1, k80}, {2, 1, std::string(80, ' ')}}},
    {"a move out of the pending wrap writes without a scroll", [](ConsoleState& c) {
       WriteText(c, k80);
       MoveCursor(c, 1, 4);
       WriteText(c, "Purvek/2");
     }, 1, 12, {{1, 1, "xxxPurvek/2xxx"}, {2, 1, std::string(80, ' ')}}},
    {"the next byte after the pending wrap lands on the next row", [](ConsoleState& c) {
       WriteText(c, k80);
       // An empty text must leave the wrap pending; the y then lands at 2,1.
       WriteText(c, "");
       WriteText(c, "y");
     }, 2, 2, {{1, 1, k80}, {2, 1, "y "}}},
    {"a line end in the pending wrap is only one", [](ConsoleState& c) {
       WriteText(c, k80);
       // The pending wrap and the line end share one move to row 2; two separate ones would end on
       // row 3.
       WriteLine(c, "");
     }, 2, 1, {{1, 1, k80}}},
    {"a text longer than a row from column 1 runs on", [](ConsoleState& c) {
       // Too long for any row, so a fresh one would not help: 80 bytes fill row 1 and the other 5
       // leave the cursor on column 6 of row 2.
       WriteText(c, std::string(85, 'z'));
     }, 2, 6, {{1, 80, "z"}, {2, 1, "zzzzz "}}},
    {"80 bytes on row 25 scroll nothing", [](ConsoleState& c) {
       MarkRows(c);
       MoveCursor(c, 25, 1);
       WriteText(c, k80);
     }, 25, 81, {{1, 1, "row1"}, {24, 1, "row24"}, {25, 1, k80}}},
    {"a line end on row 25 scrolls rows 1 to 24 and keeps row 25", [](ConsoleState& c) {
       MarkRows(c);
       MoveCursor(c, 25, 10);
       // Row 25 lies outside the scrolled rows: its text stays, and the cursor goes back to row
       // 24.
       WriteLine(c, "end");
     }, 24, 1, {{1, 1, "row2"}, {23, 1, "row24"}, {24, 1, std::string(80, ' ')},
                {25, 1, "row25    end "}}},
    {"a line end on row 24 scrolls", [](ConsoleState& c) {
       MarkRows(c);
       MoveCursor(c, 24, 7);
       WriteLine(c, "last");
     }, 24, 1, {{1, 1, "row2"}, {23, 1, "row24 last"}, {24, 1, "    "}, {25, 1, "row25"}}},
    {"a line end on row 23 only moves down", [](ConsoleState& c) {
       MarkRows(c);
       MoveCursor(c, 23, 7);
       WriteLine(c, "");
     }, 24, 1, {{1, 1, "row1"}, {24, 1, "row24"}}},
    {"a NUL takes a cell", [](ConsoleState& c) {
       MoveCursor(c, 3, 24);
       // The s suffix keeps the bytes behind the NUL; a plain literal would be cut to AB.
       WriteText(c, "AB\0C"s);
     }, 3, 28, {{3, 23, " AB\0C "s}}},
    {"a bell takes no cell", [](ConsoleState& c) {
       MoveCursor(c, 3, 30);
       // 31 bytes but 30 cells, so the cursor goes from 30 to 60.
       WriteText(c, "\a *  QUINDARA.CFG NOT FOUND  * ");
     }, 3, 60, {{3, 29, "  *  QUINDARA.CFG NOT FOUND  *  "}}, 1},
    {"a bell and a line", [](ConsoleState& c) {
       MoveCursor(c, 3, 30);
       WriteLine(c, "\a *  QUINDARA.CFG NOT FOUND  * ");
     }, 4, 1, {{3, 30, " *  QUINDARA.CFG NOT FOUND  * "}}, 1},
    {"a text that does not fit starts on the next row", [](ConsoleState& c) {
       MoveCursor(c, 5, 60);
       // Columns 60 to 80 hold 21 cells, too few for 30, so the whole text moves to row 6 instead
       // of being split.
       WriteText(c, std::string(30, 'n'));
     }, 6, 31, {{5, 60, std::string(21, ' ')}, {6, 1, std::string(30, 'n') + " "}}},
    {"a text that just fits ends in the pending wrap", [](ConsoleState& c) {
       MoveCursor(c, 5, 60);
       WriteText(c, std::string(21, 'n'));
     }, 5, 81, {{5, 59, " " + std::string(21, 'n')}, {6, 1, " "}}},
    {"the fit rule from the pending wrap", [](ConsoleState& c) {
       WriteText(c, k80);
       WriteLine(c, "");
       MoveCursor(c, 2, 1);
       WriteText(c, k80);
       WriteText(c, "ab");
     }, 3, 3, {{3, 1, "ab "}}},
    {"TabTo 28 from column 18 writes 10 blanks", [](ConsoleState& c) {
       WriteText(c, std::string(17, '-'));
       // Blanks fill columns 18 to 27, which leaves the cursor on 28 for the bar.
       TabTo(c, 28);
       WriteText(c, "|");
     }, 1, 29, {{1, 1, std::string(17, '-') + std::string(10, ' ') + "|"}}},
    {"TabTo 28 from column 28 writes nothing", [](ConsoleState& c) {
       MoveCursor(c, 1, 28);
       TabTo(c, 28);
     }, 1, 28, {}},
    {"TabTo 28 from column 30 ends the line first", [](ConsoleState& c) {
       MoveCursor(c, 1, 30);
       TabTo(c, 28);
     }, 2, 28, {}},
    {"TabTo from the pending wrap", [](ConsoleState& c) {
       WriteText(c, k80);
       TabTo(c, 80);
     }, 2, 80, {{1, 1, k80}}},
    {"TabTo past 80 wraps around, 0 and below is 1", [](ConsoleState& c) {
       // 85 counts as 5. From row 3, the last three calls end just one line between them: the
       // final one finds the cursor on column 1 already and stays.
       TabTo(c, 85);
       MoveCursor(c, 3, 10);
       TabTo(c, 160);
       TabTo(c, 0);
       TabTo(c, -5);
     }, 4, 1, {}},
    {"a tab goes to the next multiple of eight plus one", [](ConsoleState& c) {
       // The b lands on column 9. A tab that starts on such a stop moves a full eight columns,
       // from 9 to 17.
       WriteText(c, "a\tb");
       MoveCursor(c, 2, 9);
       WriteText(c, "\t");
     }, 2, 17, {{1, 1, "a       b"}}},
    {"a tab from column 80 ends in the pending wrap", [](ConsoleState& c) {
       MoveCursor(c, 2, 80);
       WriteText(c, "\t");
     }, 2, 81, {}},
    {"a tab from the pending wrap goes on in the next row", [](ConsoleState& c) {
       WriteText(c, k80);
       // The full row ends first; the tab then counts from column 1 of row 2.
       WriteText(c, "\t");
     }, 2, 9, {}},
    {"CR and LF are line ends", [](ConsoleState& c) {
       // Four line ends, since CR LF is not taken as a pair: c is on row 3 and the cursor ends on
       // row 5.
       WriteText(c, "a\rb\nc\r\n");
     }, 5, 1, {{1, 1, "a "}, {2, 1, "b "}, {3, 1, "c "}}},
    {"11 goes home", [](ConsoleState& c) {
       MoveCursor(c, 20, 20);
       // A hex escape swallows every hex digit behind it, so the letter that follows must not be
       // one of a to f.
       WriteText(c, "\x0bh");
     }, 1, 2, {{1, 1, "h"}}},
    {"12 clears", [](ConsoleState& c) {
       MarkRows(c);
       WriteText(c, "\x0cx");
     }, 1, 2, {{1, 1, "x   "}, {25, 1, "     "}}},
    {"28 from column 80 goes to the next row", [](ConsoleState& c) {
       MoveCursor(c, 5, 80);
       WriteText(c, "\x1c");
     }, 6, 1, {}},
    {"28 from the pending wrap counts from column 80", [](ConsoleState& c) {
       MoveCursor(c, 5, 1);
       WriteText(c, k80 + "\x1c");  // one text: the fit rule does not end the row
     }, 6, 1, {}},
    {"28 stays on column 80 on row 24", [](ConsoleState& c) {
       MoveCursor(c, 24, 80);
       WriteText(c, "\x1c");
     }, 24, 80, {}},
    {"28 stays on column 80 on row 25", [](ConsoleState& c) {
       MoveCursor(c, 25, 79);
       // The first byte goes from 79 to 80, the second finds the edge and stays.
       WriteText(c, "\x1c\x1c");
     }, 25, 80, {}},
    {"29 from column 1 goes to column 80 above", [](ConsoleState& c) {
       MoveCursor(c, 5, 1);
       WriteText(c, "\x1d");
     }, 4, 80, {}},
    {"29 stays on column 1 of row 1", [](ConsoleState& c) {
       MoveCursor(c, 1, 2);
       WriteText(c, "\x1d\x1d");
     }, 1, 1, {}},
    {"29 stays on column 1 of row 25", [](ConsoleState& c) {
       MoveCursor(c, 25, 1);
       WriteText(c, "\x1d");
     }, 25, 1, {}},
    {"29 from the pending wrap", [](ConsoleState& c) {
       // One text with the 80 bytes, so the wrap is still pending: the step left counts from
       // column 80 and ends on 79.
       WriteText(c, k80 + "\x1d");
     }, 1, 79, {}},
    {"any text from the pending wrap starts on the next row", [](ConsoleState& c) {
       WriteText(c, k80);
       // A text of its own ends the full row first, even when it is a lone control byte: from 2,1
       // the step left goes back to 1,80.
       WriteText(c, "\x1d");
     }, 1, 80, {}},
    {"30 moves up except on rows 1 and 25", [](ConsoleState& c) {
       MoveCursor(c, 25, 5);
       WriteText(c, "\x1e");
       MoveCursor(c, 2, 5);
       WriteText(c, "\x1e\x1e");
     }, 1, 5, {}},
    {"31 moves down except on rows 24 and 25", [](ConsoleState& c) {
       MoveCursor(c, 23, 5);
       WriteText(c, "\x1f\x1f");
     }, 24, 5, {}},
    {"31 stays on row 25", [](ConsoleState& c) {
       MoveCursor(c, 25, 5);
       WriteText(c, "\x1f");
     }, 25, 5, {}},
    {"escape and the C1 bytes are only characters", [](ConsoleState& c) {
       // The literal is split because the 1 would otherwise be read as part of the hex escape. Ten
       // bytes take ten cells, so the cursor ends on 11.
       WriteText(c, "\x1b[2J\x9b" "1m\x7f\x08\xff");
     }, 1, 11, {{1, 1, "\x1b[2J\x9b" "1m\x7f\x08\xff "}}},
};

class ModelCaseTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelCaseTest, CellsAndCursor) {
  const ModelCase& c = GetParam();
  ConsoleHarness h(ScreenKind::Terminal);
  ClearScreen(h.console);
  c.steps(h.console);
  EXPECT_EQ(h.console.cursorRow, c.row);
  EXPECT_EQ(h.console.cursorColumn, c.column);
  for (const CellsAt& at : c.cells) {
    EXPECT_EQ(h.Cells(at.row, at.column, static_cast<int>(at.text.size())), at.text)
        << "row " << at.row << " from column " << at.column;
  }
  // Read without a flush: with the clock standing still, a bell that was gathered instead of sent
  // at once would be missing here.
  EXPECT_EQ(std::count(h.output.begin(), h.output.end(), '\a'), c.bells);
}

// CaseName turns all but letters and digits into underscores and gtest needs distinct names, so
// two descriptions must differ in more than punctuation.
INSTANTIATE_TEST_SUITE_P(Console, ModelCaseTest, ::testing::ValuesIn(kModelCases),
                         [](const ::testing::TestParamInfo<ModelCase>& param) { return CaseName(param.param.name); });

TEST(ConsoleModel, CellsTakeTheColourInEffect) {
  ConsoleHarness h(ScreenKind::Terminal);
  SetColour(h.console, 15, 1);
  ClearScreen(h.console);
  // ASSERT stops at the first wrong cell instead of reporting the whole screen.
  for (const auto& row : h.console.cells) {
    for (const ScreenCell& cell : row) ASSERT_EQ(cell, (ScreenCell{' ', 0x1F}));
  }
  SetColour(h.console, 12, 0);
  // The a takes column 1, the tab's blanks 2 to 8 and the b column 9.
  WriteText(h.console, "a\tb");
  SetColour(h.console, 11, 0);
  // Fills columns 10 and 11. Column 12 is only where the cursor stops, so index 11 keeps the
  // cleared 0x1F.
  TabTo(h.console, 12);
  EXPECT_EQ(h.console.cells[0][0].attribute, 0x0C);
  EXPECT_EQ(h.console.cells[0][7].attribute, 0x0C);  // the tab's blanks
  EXPECT_EQ(h.console.cells[0][8].attribute, 0x0C);
  EXPECT_EQ(h.console.cells[0][9].attribute, 0x0B);  // TabTo's blanks
  EXPECT_EQ(h.console.cells[0][10].attribute, 0x0B);
  EXPECT_EQ(h.console.cells[0][11].attribute, 0x1F);

  // A scroll brings in a blank row in the colour in effect.
  SetColour(h.console, 7, 0);
  MoveCursor(h.console, 24, 1);
  WriteLine(h.console, "");
  // Index 23 is row 24, the new blank row; the old row 24 moved to index 22 with its colour, and
  // row 25 took no part.
  EXPECT_EQ(h.console.cells[23][0], (ScreenCell{' ', 0x07}));
  EXPECT_EQ(h.console.cells[22][0], (ScreenCell{' ', 0x1F}));
  EXPECT_EQ(h.console.cells[24][0], (ScreenCell{' ', 0x1F}));
}

// The foreground's low four bits stay in place, its 16 becomes the blink bit 0x80, and three bits
// of the background move up by four. So 20 on 3 gives 4 + 0x30 + 0x80 = 0xB4, and background 9
// loses its 8 and counts as 1.
TEST(ConsoleModel, AttributeBytes) {
  EXPECT_EQ(AttributeOf(7, 0), 0x07);
  EXPECT_EQ(AttributeOf(15, 1), 0x1F);
  EXPECT_EQ(AttributeOf(7, 9), 0x17);   // light grey on blue
  EXPECT_EQ(AttributeOf(20, 3), 0xB4);  // blinking red on cyan
  EXPECT_EQ(AttributeOf(31, 15), 0xFF);
}

// Some refused calls have one good argument, such as the 7 in SetColour(7, 16). It must not be
// stored either, so both are checked before anything changes.
TEST(ConsoleModel, OutOfRangeFailsWithFiveAndChangesNothing) {
  ConsoleHarness h(ScreenKind::Terminal);
  MoveCursor(h.console, 3, 4);
  SetColour(h.console, 11, 0);
  const std::vector<std::function<void(ConsoleState&)>> refused = {
      [](ConsoleState& c) { MoveCursor(c, 26, 1); },  [](ConsoleState& c) { MoveCursor(c, 1, 81); },
      [](ConsoleState& c) { MoveCursor(c, 0, 1); },   [](ConsoleState& c) { MoveCursor(c, 1, 0); },
      [](ConsoleState& c) { SetColour(c, 32, 0); },   [](ConsoleState& c) { SetColour(c, 7, 16); },
      [](ConsoleState& c) { SetColour(c, -1, 0); },   [](ConsoleState& c) { SetColour(c, 7, -1); },
  };
  for (std::size_t i = 0; i < refused.size(); ++i) {
    try {
      refused[i](h.console);
      // Without this, a call that throws nothing would go unnoticed.
      ADD_FAILURE() << "case " << i << " was accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code, 5) << "case " << i;
    }
    EXPECT_EQ(h.console.cursorRow, 3);
    EXPECT_EQ(h.console.cursorColumn, 4);
    EXPECT_EQ(h.console.foreground, 11);
    EXPECT_EQ(h.console.background, 0);
  }
  // The outermost values in range must pass. Column 81 is reached by writing, not by a move.
  MoveCursor(h.console, 25, 1);
  MoveCursor(h.console, 1, 80);
  SetColour(h.console, 31, 15);
  EXPECT_EQ(h.console.cursorColumn, 80);
  EXPECT_EQ(h.console.foreground, 31);
}

// Without a screen the three operations fail with 68 once their arguments
// pass the range check; writing goes nowhere.
TEST(ConsoleModel, WithoutAScreen) {
  ConsoleHarness h(ScreenKind::None);
  // 0 stands for no failure.
  auto codeOf = [&](const std::function<void()>& step) {
    try {
      step();
    } catch (const Failure& failure) {
      return failure.code;
    }
    return 0;
  };
  EXPECT_EQ(codeOf([&] { ClearScreen(h.console); }), 68);
  EXPECT_EQ(codeOf([&] { MoveCursor(h.console, 1, 1); }), 68);
  EXPECT_EQ(codeOf([&] { SetColour(h.console, 7, 0); }), 68);
  // No screen here either, yet 5 and not 68: the range check comes first.
  EXPECT_EQ(codeOf([&] { MoveCursor(h.console, 26, 1); }), 5);
  EXPECT_EQ(codeOf([&] { SetColour(h.console, 7, 16); }), 5);
  EXPECT_EQ(codeOf([&] {
              WriteText(h.console, "text\a");
              WriteLine(h.console, "line");
              TabTo(h.console, 40);
              FlushConsole(h.console);
              WriteRawOutput(h.console, "raw");
            }),
            0);
  EXPECT_EQ(h.writes, 0);
}

// The banner's steps leave the cells the screen map shows.
TEST(ConsoleModel, TheBanner) {
  ConsoleHarness h(ScreenKind::Terminal);
  ConsoleState& c = h.console;
  BannerSteps(c);

  // The 80 blanks leave the wrap pending, and the move to 1,4 drops it, so the title overwrites
  // the bar on row 1.
  EXPECT_EQ(h.Cells(1, 1, 80), "   Purvek/2 v2.10          QuinDara Data Maintenance       Purvek/2 developers  ");
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(c.cells[0][column - 1].attribute, 0x1F) << column;
  EXPECT_EQ(h.Cells(2, 1, 80), std::string(80, ' '));
  EXPECT_EQ(h.Cells(3, 1, 80), "    LOADING QUINDARA.CFG FILE" + std::string(51, ' '));
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(c.cells[1][column - 1].attribute, 0x07);
    // The 25 characters of the loading line take columns 5 to 29; the rest keeps the 7 on 0 in
    // effect when the screen was cleared.
    EXPECT_EQ(c.cells[2][column - 1].attribute, column >= 5 && column <= 29 ? 0x0F : 0x07) << column;
  }
  EXPECT_EQ(c.cursorRow, 3);
  EXPECT_EQ(c.cursorColumn, 30);
}

}  // namespace
