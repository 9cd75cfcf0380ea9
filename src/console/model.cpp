// The six console operations over the screen model: where each byte lands,
// when a line end comes, what scrolls. When standard output is not a terminal
// the text goes through the redirected rules instead; without any screen,
// writing goes nowhere.
#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "console/console_internal.h"
#include "base/bytes.h"
#include "base/failure.h"
#include "host/host.h"

namespace {

constexpr int kScrollRows = 24;  // rows 1 to 24 scroll; row 25 never does

unsigned char CurrentAttribute(const ConsoleState& console) {
  return AttributeOf(console.foreground, console.background);
}

// The renderer looks only at the rows marked as changed.
void Damage(ConsoleState& console, int row) { console.view.damage |= 1u << (row - 1); }

void BlankRow(ConsoleState& console, int row) {
  Damage(console, row);
  std::fill(std::begin(console.cells[row - 1]), std::end(console.cells[row - 1]),
            ScreenCell{' ', CurrentAttribute(console)});
}

// Rows 1 to 23 go to the row below; rows 24 and 25 scroll rows 1 to 24 up
// and land on row 24, so row 25 keeps its content.
void LineEnd(ConsoleState& console) {
  if (console.cursorRow < kScrollRows) {
    ++console.cursorRow;
  } else {
    std::memmove(console.cells[0], console.cells[1], sizeof console.cells[0] * (kScrollRows - 1));
    console.view.damage |= (1u << kScrollRows) - 1;
    BlankRow(console, kScrollRows);
    console.cursorRow = kScrollRows;
  }
  console.cursorColumn = 1;
}

void StoreByte(ConsoleState& console, unsigned char byte, unsigned char attribute) {
  if (console.cursorColumn == kPendingWrap) LineEnd(console);
  console.cells[console.cursorRow - 1][console.cursorColumn - 1] = ScreenCell{byte, attribute};
  Damage(console, console.cursorRow);
  ++console.cursorColumn;
}

void ClearModel(ConsoleState& console) {
  if (console.kind == ScreenKind::Terminal && !console.view.shownKnown) ResetTerminal(console);
  for (int row = 1; row <= kScreenRows; ++row) BlankRow(console, row);
  console.cursorRow = 1;
  console.cursorColumn = 1;
}

// Bytes 28 to 31 move the visible cursor, which in the pending wrap stands on
// column 80; any of them ends the pending wrap, even where the cursor cannot
// move.
void CursorRight(ConsoleState& console) {
  int column = std::min(console.cursorColumn, kScreenColumns);
  if (column < kScreenColumns) {
    ++column;
  } else if (console.cursorRow < kScrollRows) {
    ++console.cursorRow;
    column = 1;
  }
  console.cursorColumn = column;
}

void CursorLeft(ConsoleState& console) {
  int column = std::min(console.cursorColumn, kScreenColumns);
  if (column > 1) {
    --column;
  } else if (console.cursorRow != 1 && console.cursorRow != kScreenRows) {
    --console.cursorRow;
    column = kScreenColumns;
  }
  console.cursorColumn = column;
}

void CursorUp(ConsoleState& console) {
  console.cursorColumn = std::min(console.cursorColumn, kScreenColumns);
  if (console.cursorRow != 1 && console.cursorRow != kScreenRows) --console.cursorRow;
}

void CursorDown(ConsoleState& console) {
  console.cursorColumn = std::min(console.cursorColumn, kScreenColumns);
  if (console.cursorRow < kScrollRows) ++console.cursorRow;
}

void WriteModelByte(ConsoleState& console, unsigned char byte, unsigned char attribute) {
  switch (byte) {
    case 7:
      SendBell(console);
      break;
    case 9:
      do StoreByte(console, ' ', attribute);
      while ((console.cursorColumn - 1) % 8 != 0);
      break;
    case 10:
    case 13:
      LineEnd(console);
      break;
    case 11:
      console.cursorRow = 1;
      console.cursorColumn = 1;
      break;
    case 12:
      ClearModel(console);
      break;
    case 28:
      CursorRight(console);
      break;
    case 29:
      CursorLeft(console);
      break;
    case 30:
      CursorUp(console);
      break;
    case 31:
      CursorDown(console);
      break;
    default:
      StoreByte(console, byte, attribute);
      break;
  }
}

// A run of bytes without a rule of their own, stored row piece by row piece
// as StoreByte would store them one at a time.
void StorePlainRun(ConsoleState& console, std::string_view run, unsigned char attribute) {
  while (!run.empty()) {
    if (console.cursorColumn == kPendingWrap) LineEnd(console);
    const std::size_t room = static_cast<std::size_t>(kPendingWrap - console.cursorColumn);
    const std::size_t take = std::min(room, run.size());
    ScreenCell* cell = &console.cells[console.cursorRow - 1][console.cursorColumn - 1];
    for (std::size_t i = 0; i < take; ++i) cell[i] = ScreenCell{static_cast<unsigned char>(run[i]), attribute};
    Damage(console, console.cursorRow);
    console.cursorColumn += static_cast<int>(take);
    run.remove_prefix(take);
  }
}

void WriteModel(ConsoleState& console, std::string_view text, bool lineEnd) {
  if (!FitsOnRow(console.cursorColumn, text.size())) LineEnd(console);
  // Byte 12 clears in the current colour, but the colour itself cannot change
  // inside a text.
  const unsigned char attribute = CurrentAttribute(console);
  // Only bytes below 32 have a rule of their own; names and blanks are runs
  // without one.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = FirstByteBelow(text, at, 32);
    StorePlainRun(console, text.substr(at, end - at), attribute);
    if (end == text.size()) break;
    WriteModelByte(console, static_cast<unsigned char>(text[end]), attribute);
    at = end + 1;
  }
  if (lineEnd) LineEnd(console);
}

// Every byte of a name is a cell: none has a rule of its own.
void WriteNameModel(ConsoleState& console, std::string_view name) {
  if (!FitsOnRow(console.cursorColumn, name.size())) LineEnd(console);
  StorePlainRun(console, name, CurrentAttribute(console));
}

void Write(ConsoleState& console, std::string_view text, bool lineEnd) {
  if (console.kind == ScreenKind::None || SkipIfScreenGone(console)) return;
  if (IsNoTerminal(console)) {
    WriteRedirected(console, text, lineEnd);
  } else {
    WriteModel(console, text, lineEnd);
  }
  ConsoleOperationDone(console);
}

// The range check comes first, so a bad argument fails with 5 even without
// a screen. False: a screen that went away, the operation is skipped.
bool RequireScreen(ConsoleState& console) {
  if (console.kind == ScreenKind::None) {
    Raise(kDeviceUnavailable, InWords("there is no screen: standard output is not open"));
  }
  return !SkipIfScreenGone(console);
}

}  // namespace

unsigned char AttributeOf(int foreground, int background) {
  int blink = foreground >= 16 ? 0x80 : 0;
  return static_cast<unsigned char>(blink | ((background % 8) << 4) | (foreground % 16));
}

int TabTarget(int column) {
  if (column <= 0) return 1;
  if (column <= kScreenColumns) return column;
  int target = column % kScreenColumns;
  return target == 0 ? 1 : target;
}

void ClearScreen(ConsoleState& console) {
  if (!RequireScreen(console)) return;
  ClearModel(console);
  ConsoleOperationDone(console);
}

// Redirected, moving the cursor and setting the colour add no byte to the
// stream: there is nothing new to send, and the clock is not read. A position
// or colour out of range fails with 5, as a string too long does.
void MoveCursor(ConsoleState& console, int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) Raise(kIllegalFunctionCall);
  if (!RequireScreen(console)) return;
  console.cursorRow = row;
  console.cursorColumn = column;
  if (!IsNoTerminal(console)) ConsoleOperationDone(console);
}

void SetColour(ConsoleState& console, int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) Raise(kIllegalFunctionCall);
  if (!RequireScreen(console)) return;
  console.foreground = foreground;
  console.background = background;
  if (!IsNoTerminal(console)) ConsoleOperationDone(console);
}

void WriteText(ConsoleState& console, std::string_view text) { Write(console, text, false); }

void WriteLine(ConsoleState& console, std::string_view text) { Write(console, text, true); }

void WriteAt(ConsoleState& console, int row, int column, std::string_view text) {
  // Redirected with the screen there and the place in range, moving the
  // cursor only sets it.
  if (console.kind == ScreenKind::Redirected && !console.screenGone && row >= 1 && row <= kScreenRows &&
      column >= 1 && column <= kScreenColumns) {
    console.cursorRow = row;
    console.cursorColumn = column;
    WriteRedirected(console, text, false);
    ConsoleOperationDone(console);
    return;
  }
  MoveCursor(console, row, column);
  WriteText(console, text);
}

void WriteName(ConsoleState& console, std::string_view name) {
  if (console.kind == ScreenKind::None) return;
  if (IsNoTerminal(console)) {
    WriteNameRedirected(console, name);
  } else {
    WriteNameModel(console, name);
  }
  ConsoleOperationDone(console);
}

void WriteNameAt(ConsoleState& console, int row, int column, std::string_view name) {
  MoveCursor(console, row, column);
  WriteName(console, name);
}

namespace {

constexpr std::string_view kBlankRow = "                                                                                ";
static_assert(kBlankRow.size() == kScreenColumns);

// WriteBlanksThenNameAt on a terminal, or with the screen gone or an
// argument out of range. Apart from the redirected row, so that the usual
// call is a few tests and one call.
[[gnu::noinline]] void WriteBlanksThenNameOtherwise(ConsoleState& console, int row, int column, int blanks,
                                                    int foreground, int background, std::string_view name,
                                                    bool inRange) {
  const std::string_view blankRun = kBlankRow.substr(0, static_cast<std::size_t>(blanks));
  if (console.kind == ScreenKind::Terminal && !console.screenGone && inRange) {
    // The steps of the row on the model one after the other, and the frame
    // check once, after the name.
    console.cursorRow = row;
    console.cursorColumn = column;
    // WriteText of blanks, which have no rule of their own to look for.
    if (!FitsOnRow(console.cursorColumn, blankRun.size())) LineEnd(console);
    StorePlainRun(console, blankRun, CurrentAttribute(console));
    console.foreground = foreground;
    console.background = background;
    console.cursorRow = row;
    console.cursorColumn = column;
    WriteNameModel(console, name);
    ConsoleOperationDone(console);
    return;
  }
  WriteAt(console, row, column, blankRun);
  SetColour(console, foreground, background);
  WriteNameAt(console, row, column, name);
}

}  // namespace

void WriteBlanksThenNameAt(ConsoleState& console, int row, int column, int blanks, int foreground, int background,
                           std::string_view name) {
  blanks = std::clamp(blanks, 0, kScreenColumns);
  // The usual case: redirected, the screen there, every argument in range.
  const bool inRange = row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns &&
                       foreground >= 0 && foreground <= 31 && background >= 0 && background <= 15;
  if (console.kind == ScreenKind::Redirected && !console.screenGone && inRange) {
    WriteBlanksThenNameRedirected(console, row, column, static_cast<std::size_t>(blanks), foreground, background,
                                  name);
    return;
  }
  WriteBlanksThenNameOtherwise(console, row, column, blanks, foreground, background, name, inRange);
}

void WipeRows(ConsoleState& console, int firstRow, int lastRow) {
  if (console.kind == ScreenKind::Redirected && !console.screenGone && firstRow >= 1 && lastRow <= kScreenRows) {
    for (int row = firstRow; row <= lastRow; ++row) {
      console.cursorRow = row;
      console.cursorColumn = 1;
      WriteBlanksRedirected(console, kScreenColumns);
    }
    ConsoleOperationDone(console);
    return;
  }
  for (int row = firstRow; row <= lastRow; ++row) WriteAt(console, row, 1, kBlankRow);
}

void TabTo(ConsoleState& console, int column) {
  if (console.kind == ScreenKind::None || SkipIfScreenGone(console)) return;
  const int target = TabTarget(column);
  if (IsNoTerminal(console)) {
    TabToRedirected(console, target);
  } else {
    if (console.cursorColumn > target) LineEnd(console);
    const unsigned char attribute = CurrentAttribute(console);
    while (console.cursorColumn < target) StoreByte(console, ' ', attribute);
  }
  ConsoleOperationDone(console);
}
