// A strict little terminal for the renderer's tests. It understands exactly
// what the renderer may send (CUP, SGR, ED 2, the bell, UTF-8 or ASCII text)
// and notes as a fault everything else: any other control byte or sequence,
// a C1 character, broken UTF-8, a cursor move off the terminal, and text that
// would make the terminal wrap or scroll by itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

struct StrictCell {
  char32_t character = U' ';
  int foreground = -1;  // SGR colour 0 to 7, 8 to 15 for the bright ones; -1 default
  int background = -1;
  bool blink = false;
  bool operator==(const StrictCell&) const = default;
};

struct TerminalEmulator {
  int rows, columns;
  std::vector<StrictCell> cells;
  int row = 1, column = 1;
  bool wrapPending = false;
  StrictCell pen;  // the colours text is drawn in
  int bells = 0;
  int cursorMoves = 0;
  int colourSequences = 0;
  int clears = 0;
  std::vector<std::string> faults;

  TerminalEmulator(int r = kScreenRows, int c = kScreenColumns)
      : rows(r), columns(c), cells(static_cast<std::size_t>(r * c)) {}

  StrictCell& At(int r, int c) { return cells[static_cast<std::size_t>((r - 1) * columns + (c - 1))]; }

  void Feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = Sequence(bytes, i);
      } else if (b == 7) {
        ++bells;
        ++i;
      } else if (b < 32 || b == 127) {
        Fault("control byte " + std::to_string(b));
        ++i;
      } else {
        i = Character(bytes, i);
      }
    }
  }

  void Fault(std::string what) { faults.push_back(std::move(what)); }

  std::size_t Sequence(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      Fault("escape not followed by [");
      return i + 1;
    }
    std::size_t j = i + 2;
    std::vector<int> numbers(1, -1);
    while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
      if (bytes[j] == ';') {
        numbers.push_back(-1);
      } else {
        int& n = numbers.back();
        n = (n < 0 ? 0 : n * 10) + (bytes[j] - '0');
      }
      ++j;
    }
    if (j >= bytes.size()) {
      Fault("unfinished sequence");
      return j;
    }
    const char final = bytes[j];
    if (final == 'H') {
      const int r = numbers[0] < 0 ? 1 : numbers[0];
      const int c = numbers.size() < 2 || numbers[1] < 0 ? 1 : numbers[1];
      if (numbers.size() > 2 || r < 1 || r > rows || c < 1 || c > columns) Fault("cursor move off the terminal");
      row = r;
      column = c;
      wrapPending = false;
      ++cursorMoves;
    } else if (final == 'm') {
      ++colourSequences;
      for (int n : numbers) Attribute(n < 0 ? 0 : n);
    } else if (final == 'J' && numbers.size() == 1 && numbers[0] == 2) {
      for (StrictCell& cell : cells) cell = StrictCell{U' ', -1, -1, false};
      ++clears;
    } else {
      Fault(std::string("sequence ") + std::string(bytes.substr(i + 1, j - i)));
    }
    return j + 1;
  }

  void Attribute(int n) {
    if (n == 0) {
      pen = StrictCell{};
    } else if (n >= 30 && n <= 37) {
      pen.foreground = n - 30;
    } else if (n >= 90 && n <= 97) {
      pen.foreground = n - 90 + 8;
    } else if (n >= 40 && n <= 47) {
      pen.background = n - 40;
    } else if (n == 5) {
      pen.blink = true;
    } else {
      Fault("SGR " + std::to_string(n));
    }
  }

  std::size_t Character(std::string_view bytes, std::size_t i) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : 0;
    char32_t code = lead < 0x80 ? lead : lead < 0xE0 ? lead & 0x1F : lead & 0x0F;
    if (length == 0 || i + static_cast<std::size_t>(length) > bytes.size()) {
      Fault("broken UTF-8");
      return i + 1;
    }
    for (int k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        Fault("broken UTF-8");
        return i + 1;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (code >= 0x80 && code < 0xA0) Fault("C1 character");
    Put(code);
    return i + static_cast<std::size_t>(length);
  }

  void Put(char32_t code) {
    if (wrapPending) Fault("the terminal would wrap by itself");
    StrictCell& cell = At(row, column);
    cell = pen;
    cell.character = code;
    if (column == columns) {
      wrapPending = true;
    } else {
      ++column;
    }
  }
};

// One character decoded from UTF-8 (the first of the text).
inline char32_t FirstCharacter(std::string_view utf8) {
  TerminalEmulator one(1, 2);
  one.Feed(utf8);
  return one.At(1, 1).character;
}
