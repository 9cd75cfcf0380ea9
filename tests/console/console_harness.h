// A console whose standard output is a string: the host's write, clock and
// terminal size are replaced for as long as the harness lives. The clock
// stands still unless a test moves it, so nothing is sent before a flush or a
// bell unless gathering is off.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "host/host.h"
#include "support/temp_tree.h"

struct ConsoleHarness {
  HostGuard guard;
  std::string output;
  int writes = 0;
  std::uint64_t now = 0;
  std::uint64_t tick = 0;  // added to the clock at every reading
  int rows = kScreenRows;
  int columns = kScreenColumns;
  // The size the console was last told; any other makes the terminal say it
  // has changed, as a SIGWINCH would.
  int toldRows = kScreenRows, toldColumns = kScreenColumns;
  int sizeQuestions = 0;
  ConsoleState console;

  explicit ConsoleHarness(ScreenKind kind, bool utf8 = true, bool colour = true) {
    HostCalls& host = Host();
    host.write = [this](int fd, const void* bytes, size_t count) -> ssize_t {
      if (fd == 1) {
        output.append(static_cast<const char*>(bytes), count);
        ++writes;
      }
      return static_cast<ssize_t>(count);
    };
    host.monotonicNanoseconds = [this] { return now += tick; };
    host.terminalSize = [this](int, int* r, int* c) {
      ++sizeQuestions;
      *r = toldRows = rows;
      *c = toldColumns = columns;
      return true;
    };
    host.watchTerminalSize = [] {};
    host.terminalResized = [this] { return rows != toldRows || columns != toldColumns; };
    console.kind = kind;
    console.view.utf8 = utf8;
    console.view.colour = colour;
  }

  // The characters of one row (1 to 25) from a column on, `length` cells.
  std::string Cells(int row, int column, int length) const {
    std::string text;
    for (int c = column; c < column + length; ++c) {
      text.push_back(static_cast<char>(console.cells[row - 1][c - 1].character));
    }
    return text;
  }

  // What was written so far, the gathered rest sent first.
  std::string Flushed() {
    FlushConsole(console);
    return output;
  }

  std::string TakeOutput() {
    FlushConsole(console);
    std::string taken;
    taken.swap(output);
    return taken;
  }
};

// The steps the banner takes (title bar and loading line).
inline void BannerSteps(ConsoleState& c) {
  ClearScreen(c);
  MoveCursor(c, 1, 1);
  SetColour(c, 15, 1);
  WriteText(c, std::string(80, ' '));
  MoveCursor(c, 1, 4);
  WriteText(c, "Purvek/2");
  WriteText(c, " ");
  WriteText(c, "v2.10");
  TabTo(c, 28);
  WriteText(c, "QuinDara Data Maintenance");
  TabTo(c, 60);
  WriteLine(c, "Purvek/2 developers");
  MoveCursor(c, 3, 5);
  SetColour(c, 15, 0);
  WriteText(c, "LOADING QUINDARA.CFG FILE");
}

// A test name made of a case's description.
inline std::string CaseName(const char* description) {
  std::string name;
  for (const char* p = description; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}
