// An independent terminal emulator for the end-to-end tests: libvterm is fed
// every byte a run sent to its terminal, and the screen it ends with is read
// back cell by cell in the console model's terms (the PC colour codes). Built
// only where libvterm is installed; VtermAvailable() says whether it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct EmulatedCell {
  char32_t glyph = U' ';  // an erased cell reads as a blank
  int foreground = -1;    // PC colour 0-15; -1 the terminal's default; -2 none of the sixteen
  int background = -1;
  bool blink = false;
  bool bold = false;
};

struct EmulatedScreen {
  int rows = 0, columns = 0;
  std::vector<EmulatedCell> cells;  // row by row
  int cursorRow = 0, cursorColumn = 0;  // 1-based
  int bells = 0;
  int titleChanges = 0;  // window or icon title set (OSC 0, 1, 2)
  const EmulatedCell& At(int row, int column) const {  // 1-based
    return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
  }
  std::u32string RowText(int row) const;
};

bool VtermAvailable();

// The screen of a terminal of rows x columns (UTF-8 input, the usual
// xterm-like defaults) after `bytes`.
EmulatedScreen EmulateTerminal(std::string_view bytes, int rows, int columns);

// The glyph that code page 437 shows for a cell's byte: ASCII for 32 to 126,
// a blank for 0, the PC glyphs (smileys, arrows, box drawing, ...) for the
// others.
char32_t Cp437Glyph(unsigned char byte);

// UTF-8 of a glyph string, for readable test messages.
std::string Utf8(std::u32string_view text);
