// The renderer: makes a terminal show the screen model with ECMA-48 control
// sequences only (CUP to place the cursor, SGR for colours and blink, ED to
// clear). It remembers what the terminal shows and sends only the cells that
// differ, one cursor move per run of changed cells, then puts the terminal's
// cursor where the model's stands (in the pending wrap: on column 80).
//
// The screen is drawn at the terminal's top left. A larger terminal keeps the
// rest blank (the first clear wipes all of it). A smaller one shows the part
// of the screen that fits: rows and columns beyond its size are left out, the
// cursor is shown on the nearest cell that exists, and nothing is ever written
// past the terminal's last column, so the terminal never wraps or scrolls by
// itself. When the terminal changes size it is cleared and drawn afresh.
//
// No byte of a text reaches the terminal as itself unless it is printable
// ASCII: every cell goes out as its glyph (CellGlyph), and the only control
// bytes sent are the renderer's own sequences and the bell.
#include <algorithm>

#include "console/console.h"
#include "console/console_internal.h"
#include "host/host.h"

namespace {

// SGR colour numbers of the PC colours 0 to 7; the PC order (blue before
// red) is the reverse bit order of the SGR one.
constexpr int kSgrColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(FrameBytes& out, int number) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (length > 0) out.push_back(digits[--length]);
}

void AppendCursorMove(FrameBytes& out, int row, int column) {
  out.append("\x1b[", 2);
  AppendNumber(out, row);
  out.push_back(';');
  AppendNumber(out, column);
  out.push_back('H');
}

// One complete SGR that sets everything, so that nothing from before (bold,
// blink, a colour left by another program) carries over.
void AppendAttribute(FrameBytes& out, unsigned char attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  out.append("\x1b[0;", 4);
  AppendNumber(out, foreground < 8 ? 30 + kSgrColour[foreground] : 90 + kSgrColour[foreground - 8]);
  out.push_back(';');
  AppendNumber(out, 40 + kSgrColour[background]);
  if (attribute & 0x80) out.append(";5", 2);
  out.push_back('m');
}

// Without colour the attribute is not shown at all, so a cell only differs
// by its character.
bool ShowsSame(const TerminalView& view, const ScreenCell& shown, const ScreenCell& cell) {
  return view.colour ? shown == cell : shown.character == cell.character;
}

void ClearTerminal(TerminalView& view) {
  view.pending.append("\x1b[0m\x1b[2J");
  view.shownAttribute = -1;
  view.shownRow = 0;
  view.shownColumn = 0;
  view.repaint = true;
}

// A terminal that has changed its size has reflowed or cut what it showed.
// The size is asked only after the terminal has said that it changed.
void FollowTerminalSize(ConsoleState& console) {
  TerminalView& view = console.view;
  if (!Host().terminalResized()) return;
  int rows = 0, columns = 0;
  if (!Host().terminalSize(console.outputFd, &rows, &columns)) return;
  if (rows == view.rows && columns == view.columns) return;
  view.rows = rows;
  view.columns = columns;
  if (view.shownKnown) ClearTerminal(view);
}

void RenderRow(ConsoleState& console, int row, int columns) {
  TerminalView& view = console.view;
  FrameBytes& out = view.pending;
  const ScreenCell* cells = console.cells[row];
  ScreenCell* shown = view.shown[row];
  int column = 0;
  while (column < columns) {
    if (!view.repaint && ShowsSame(view, shown[column], cells[column])) {
      ++column;
      continue;
    }
    if (view.shownRow != row + 1 || view.shownColumn != column + 1) AppendCursorMove(out, row + 1, column + 1);
    do {
      const ScreenCell& cell = cells[column];
      if (view.colour && cell.attribute != view.shownAttribute) {
        AppendAttribute(out, cell.attribute);
        view.shownAttribute = cell.attribute;
      }
      out.append(CellGlyph(cell.character, view.utf8));
      shown[column] = cell;
      ++column;
    } while (column < columns && (view.repaint || !ShowsSame(view, shown[column], cells[column])));
    // After the terminal's last column its cursor waits to wrap; where it
    // stands then differs between terminals, so the next run moves it.
    view.shownRow = column < view.columns ? row + 1 : 0;
    view.shownColumn = column + 1;
  }
}

}  // namespace

void ResetTerminal(ConsoleState& console) {
  TerminalView& view = console.view;
  ClearTerminal(view);
  view.shownKnown = true;
}

void RenderChanges(ConsoleState& console) {
  TerminalView& view = console.view;
  // Drawing the unchanged model again would paint over the report that the
  // unrecoverable end has just written; only a change of the model redraws.
  if (view.afterRawOutput && view.damage == 0) return;
  view.afterRawOutput = false;
  FollowTerminalSize(console);
  const int rows = std::min(view.rows, kScreenRows);
  const int columns = std::min(view.columns, kScreenColumns);
  for (int row = 0; row < rows; ++row) {
    if (view.repaint || (view.damage >> row & 1u)) RenderRow(console, row, columns);
  }
  // Rows below a smaller terminal are drawn afresh if it ever grows.
  view.damage = 0;
  view.repaint = false;
  // The terminal's pen follows the current colour, so that whatever the
  // terminal shows next (the shell's prompt after the run) is in the colour
  // the run left in effect.
  const unsigned char current = AttributeOf(console.foreground, console.background);
  if (view.colour && view.shownAttribute != current) {
    AppendAttribute(view.pending, current);
    view.shownAttribute = current;
  }
  const int row = std::min(console.cursorRow, rows);
  const int column = std::min({console.cursorColumn, kScreenColumns, columns});
  if (view.shownRow != row || view.shownColumn != column) {
    AppendCursorMove(view.pending, row, column);
    view.shownRow = row;
    view.shownColumn = column;
  }
}
