// WriteBlanksThenNameAt draws a list's row as one operation: it must leave
// every byte and every cell where WriteAt, SetColour and WriteNameAt one
// after the other leave them, with one frame check after the name instead of
// one after each write (a row never shows as its blanks alone, and the clock
// is read once a row).
#include <gtest/gtest.h>

#include <errno.h>

#include <string>
#include <vector>

#include "console_harness.h"
#include "support/vterm_screen.h"
#include "base/failure.h"

namespace {

using namespace std::string_literals;

const std::string kBlanks(50, ' ');

// Names as a data file gives them: plain, with control bytes, with code page
// 437 letters, too long to fit after the blanks, empty.
const std::vector<std::string> kNames = {
    "JOHN SMITH", "A\tB\rC\x1B[2J", "M\xDCLLER \x81\xE9", std::string(40, 'X'), "", "NUL\0IN"s,
};

// What the console did: the bytes, their writes, the model and its state.
struct Seen {
  std::string output;
  int writes = 0;
  std::string cells;
  int cursorRow = 0, cursorColumn = 0, foreground = 0, background = 0, outputColumn = 0;
  int failures = 0;
  bool operator==(const Seen&) const = default;
};

// Everything gathered is sent, then read back.
Seen SeenOf(ConsoleHarness& h) {
  Seen seen;
  seen.output = h.Flushed();
  seen.writes = h.writes;
  for (int row = 1; row <= kScreenRows; ++row) seen.cells += h.Cells(row, 1, kScreenColumns);
  seen.cursorRow = h.console.cursorRow;
  seen.cursorColumn = h.console.cursorColumn;
  seen.foreground = h.console.foreground;
  seen.background = h.console.background;
  seen.outputColumn = h.console.outputColumn;
  return seen;
}

// A run's list: rows of records, a purge mark now and then, the clock
// moving so that frames fall at different steps.
Seen DrawList(ScreenKind kind, bool utf8, bool shortWay, std::uint64_t tick) {
  ConsoleHarness h(kind, utf8);
  h.tick = tick;
  ClearScreen(h.console);
  MoveCursor(h.console, 3, 5);
  WriteText(h.console, "Scanning QUINDARA.DAT: ");
  for (int record = 0; record < 200; ++record) {
    const int row = 3 + record % 22;
    const std::string& name = kNames[static_cast<std::size_t>(record) % kNames.size()];
    if (shortWay) {
      WriteBlanksThenNameAt(h.console, row, 28, 50, 15, 0, name);
    } else {
      WriteAt(h.console, row, 28, kBlanks);
      SetColour(h.console, 15, 0);
      WriteNameAt(h.console, row, 28, name);
    }
    if (record % 7 == 0) {
      SetColour(h.console, 12, 0);
      WriteAt(h.console, row, 65, " (purged)");
    }
  }
  return SeenOf(h);
}

TEST(ListRow, TheSameBytesAndCellsAsItsThreeOperations) {
  for (const ScreenKind kind : {ScreenKind::Redirected, ScreenKind::Terminal}) {
    for (const bool utf8 : {true, false}) {
      for (const std::uint64_t tick : {0u, 1000000u, 5000000u, 17000000u}) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " utf8 " << utf8 << " tick " << tick);
        const Seen longWay = DrawList(kind, utf8, false, tick);
        EXPECT_GT(longWay.output.size(), 200 * kBlanks.size() / 4);
        const Seen shortWay = DrawList(kind, utf8, true, tick);
        EXPECT_EQ(shortWay.cells, longWay.cells);
        EXPECT_EQ(shortWay.cursorRow, longWay.cursorRow);
        EXPECT_EQ(shortWay.cursorColumn, longWay.cursorColumn);
        EXPECT_EQ(shortWay.foreground, longWay.foreground);
        EXPECT_EQ(shortWay.background, longWay.background);
        EXPECT_EQ(shortWay.outputColumn, longWay.outputColumn);
        if (tick == 0 || kind == ScreenKind::Redirected) {
          // A clock that stands still cuts no frame inside a row; redirected
          // bytes are the same stream wherever frames fall.
          EXPECT_EQ(shortWay.output, longWay.output);
        } else if (VtermAvailable()) {
          // Frames fall elsewhere: the terminal ends showing the same.
          const EmulatedScreen seenShort = EmulateTerminal(shortWay.output, kScreenRows, kScreenColumns);
          const EmulatedScreen seenLong = EmulateTerminal(longWay.output, kScreenRows, kScreenColumns);
          for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(seenShort.RowText(row), seenLong.RowText(row)) << row;
        }
        // One frame check a row instead of two: never more writes.
        if (tick == 0) {
          EXPECT_EQ(shortWay.writes, longWay.writes);
        } else if (tick == 17000000u) {
          EXPECT_LT(shortWay.writes, longWay.writes);  // every reading is a frame
        } else {
          EXPECT_LE(shortWay.writes, longWay.writes);
        }
      }
    }
  }
}

// The reader goes away after a number of writes: the failure (68) comes at
// the same step, once, and the ones after it do nothing.
std::vector<int> FailuresWhenTheScreenGoes(bool shortWay, int writesBeforeGone) {
  ConsoleHarness h(ScreenKind::Redirected);
  h.tick = 6000000;  // a frame every third reading
  int writes = 0;
  Host().write = [&writes, writesBeforeGone](int, const void*, size_t count) -> ssize_t {
    if (++writes > writesBeforeGone) {
      errno = EPIPE;
      return -1;
    }
    return static_cast<ssize_t>(count);
  };
  std::vector<int> failedAt;
  for (int step = 0; step < 40; ++step) {
    try {
      if (shortWay) {
        WriteBlanksThenNameAt(h.console, 3 + step % 22, 28, 50, 15, 0, kNames[0]);
      } else {
        WriteAt(h.console, 3 + step % 22, 28, kBlanks);
        SetColour(h.console, 15, 0);
        WriteNameAt(h.console, 3 + step % 22, 28, kNames[0]);
      }
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code, kDeviceUnavailable);
      // Where it stopped: the colour shows whether the name's step came.
      failedAt.push_back(step * 100 + h.console.foreground);
    }
  }
  failedAt.push_back(h.console.outputColumn);
  return failedAt;
}

TEST(ListRow, AScreenThatGoesFailsTheRowOnceAtItsFrameCheck) {
  for (const int writes : {0, 1, 2, 5}) {
    SCOPED_TRACE(writes);
    EXPECT_EQ(FailuresWhenTheScreenGoes(false, writes).size(), 2u);
    // A frame every third reading of the clock, one reading a row: rows 2,
    // 5, 8, ... send, and the first send after the reader went fails, after
    // the row's colour was set. The rows after it write nothing.
    const std::vector<int> shortWay = FailuresWhenTheScreenGoes(true, writes);
    ASSERT_EQ(shortWay.size(), 2u);
    EXPECT_EQ(shortWay[0], (2 + 3 * writes) * 100 + 15);
  }
}

// The purge list's wipe: the same bytes and cells as a row of blanks written
// on each of its rows; redirected, one frame check for all of them.
TEST(ListRow, TheWipeIsARowOfBlanksOnEachRow) {
  const std::string row(kScreenColumns, ' ');
  for (const ScreenKind kind : {ScreenKind::Redirected, ScreenKind::Terminal}) {
    for (const std::uint64_t tick : {0u, 17000000u}) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " tick " << tick);
      auto draw = [&](bool wipe) {
        ConsoleHarness h(kind);
        h.tick = tick;
        ClearScreen(h.console);
        for (int r = 3; r <= kScreenRows; ++r) WriteNameAt(h.console, r, 28, kNames[0]);
        SetColour(h.console, 15, 1);
        if (wipe) {
          WipeRows(h.console, 3, kScreenRows);
        } else {
          for (int r = 3; r <= kScreenRows; ++r) WriteAt(h.console, r, 1, row);
        }
        return SeenOf(h);
      };
      const Seen rowByRow = draw(false);
      Seen wiped = draw(true);
      if (kind == ScreenKind::Redirected && tick != 0) {
        // Every reading a frame: one write for the wipe, one a row before.
        EXPECT_EQ(wiped.writes + kScreenRows - 3, rowByRow.writes);
        wiped.writes = rowByRow.writes;
      }
      EXPECT_EQ(wiped, rowByRow);
    }
  }
}

// The reading a row ended with is handed on once, and only while no send has
// come after it (a send can wait on its reader).
TEST(ListRow, TheRowsClockReadingIsHandedOnOnce) {
  ConsoleHarness h(ScreenKind::Redirected);
  h.tick = 1000000;
  h.now = 100000000;  // long after the last send: the first row's frame is due
  WriteBlanksThenNameAt(h.console, 3, 28, 50, 15, 0, kNames[0]);
  EXPECT_EQ(TakeLastClockReading(h.console), 0u) << "its frame was sent";
  WriteBlanksThenNameAt(h.console, 4, 28, 50, 15, 0, kNames[0]);
  EXPECT_EQ(TakeLastClockReading(h.console), h.now);
  EXPECT_EQ(TakeLastClockReading(h.console), 0u) << "given once";
  SetColour(h.console, 12, 0);  // redirected: no reading
  EXPECT_EQ(TakeLastClockReading(h.console), 0u);
}

TEST(ListRow, ArgumentsOutOfRangeFailAsTheOperationsDo) {
  ConsoleHarness h(ScreenKind::Redirected);
  EXPECT_THROW(WriteBlanksThenNameAt(h.console, 26, 28, 50, 15, 0, "A"), Failure);
  EXPECT_THROW(WriteBlanksThenNameAt(h.console, 3, 28, 50, 32, 0, "A"), Failure);
  // The blanks went out before the colour was refused, as with SetColour.
  EXPECT_EQ(h.Flushed(), kBlanks);
  ConsoleHarness none(ScreenKind::None);
  EXPECT_THROW(WriteBlanksThenNameAt(none.console, 3, 28, 50, 15, 0, "A"), Failure);
}

}  // namespace
