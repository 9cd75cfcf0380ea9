// The 80x25 text console. ConsoleState is a model of the screen (cells of a
// character byte and an attribute byte, the cursor, the current colours); the
// six operations change the model by the screen rules and the renderer makes
// the terminal show it. When standard output is not a terminal, the text goes
// to it as bytes instead (the redirected rules). When standard output is not
// open at all there is no screen: ClearScreen, MoveCursor and SetColour fail
// with 68 and writing goes nowhere.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kPendingWrap = 81;  // cursor column after a character in column 80

struct ScreenCell {
  unsigned char character = ' ';
  unsigned char attribute = 0x07;
  bool operator==(const ScreenCell&) const = default;
};

enum class ScreenKind {
  Terminal,    // standard output is a terminal that can address the cursor
  Redirected,  // a file, a pipe, a device, or a terminal that cannot (TERM dumb)
  None,        // standard output is not open
};

// The bytes gathered for the next send, appended at the end and taken whole.
// Its room grows as a string's would and is kept: the usual append is one
// copy into room that is already there.
struct FrameBytes {
  std::unique_ptr<char[]> room;  // not cleared: only the used bytes count
  std::size_t roomSize = 0;
  std::size_t used = 0;

  std::size_t size() const { return used; }
  bool empty() const { return used == 0; }
  const char* data() const { return room.get(); }
  std::size_t spare() const { return roomSize - used; }
  char* end() { return room.get() + used; }
  void clear() { used = 0; }
  void append(const char* bytes, std::size_t count) {
    if (count > spare()) Grow(count);
    if (count != 0) std::memcpy(end(), bytes, count);
    used += count;
  }
  void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
  void append(std::size_t count, char byte) {
    if (count > spare()) Grow(count);
    if (count != 0) std::memset(end(), byte, count);
    used += count;
  }
  void push_back(char byte) {
    if (used == roomSize) Grow(1);
    room[used++] = byte;
  }
  // Room for `count` more bytes: at least twice as much as before.
  void Grow(std::size_t count) {
    const std::size_t size = std::max({2 * roomSize, used + count, std::size_t{4096}});
    std::unique_ptr<char[]> grown(new char[size]);
    if (used != 0) std::memcpy(grown.get(), room.get(), used);
    room = std::move(grown);
    roomSize = size;
  }
};

// What the renderer knows of the terminal and what it still has to send.
struct TerminalView {
  bool colour = true;         // false when NO_COLOR is set
  bool utf8 = true;           // the locale is UTF-8: CP437 glyphs, also in redirected output
  int rows = kScreenRows;     // size of the terminal; the screen is drawn at its top left
  int columns = kScreenColumns;
  ScreenCell shown[kScreenRows][kScreenColumns] = {};
  bool shownKnown = false;    // false until the terminal has been cleared once
  bool repaint = false;       // shown is stale: every cell is sent again
  // Raw bytes (the unrecoverable end's report) went out after the last
  // frame: the terminal is left as they left it until the model changes.
  bool afterRawOutput = false;
  std::uint32_t damage = 0;   // bit r-1: row r of the model changed since the last frame
  int shownRow = 0, shownColumn = 0;  // terminal cursor, 0 = unknown
  int shownAttribute = -1;            // SGR state sent last, -1 = unknown
  bool gather = true;                 // false: every operation is sent at once
  std::uint64_t lastSend = 0;         // monotonic nanoseconds
  // How far the clock may lag behind the time: a frame is due that much
  // early, so that it never goes out later than 1/60 s after the last send.
  std::uint64_t clockLag = 0;
  // The clock reading the last operation ended with, while no send has come
  // after it (a send can wait on its reader); 0 when there is none.
  std::uint64_t lastReading = 0;
  FrameBytes pending;                 // bytes gathered and not yet written
};

struct ConsoleState {
  ScreenCell cells[kScreenRows][kScreenColumns] = {};
  int cursorRow = 1;
  int cursorColumn = 1;  // 1 to 81; 81 is the pending wrap
  int foreground = 7;
  int background = 0;
  ScreenKind kind = ScreenKind::Redirected;
  int outputColumn = 1;  // column counter of the redirected rules
  int outputFd = 1;
  TerminalView view;
  // The reader of standard output went away (a write met EPIPE): the first
  // operation after that fails with 68, every later one does nothing, so
  // that the ends of the run still reach standard error.
  bool screenGone = false;
  bool screenGoneReported = false;
  // While set, a screen that went away fails no file operation (see
  // SendBeforeFileEvent).
  bool screenFailuresHeld = false;
};

// Output that is no terminal (redirected, or none at all) takes the
// redirected rules.
inline bool IsNoTerminal(const ConsoleState& console) { return console.kind != ScreenKind::Terminal; }

// Decides once, from the host, what standard output is (terminal, redirected
// or none), the terminal's size, NO_COLOR and the locale.
void OpenConsole(ConsoleState& console);

// MoveCursor and SetColour check their arguments first (5), then that there
// is a screen (68); ClearScreen only the latter. Writing never fails; without
// a screen it changes nothing. While redirected, the cells are not kept: the
// text goes out as bytes and only the output column follows it.
void ClearScreen(ConsoleState& console);
void MoveCursor(ConsoleState& console, int row, int column);
void SetColour(ConsoleState& console, int foreground, int background);
void WriteText(ConsoleState& console, std::string_view text);
void WriteLine(ConsoleState& console, std::string_view text);
void TabTo(ConsoleState& console, int column);
// MoveCursor, then WriteText.
void WriteAt(ConsoleState& console, int row, int column, std::string_view text);
// A name from the user file or a record is written as text, never as
// controls: it comes from a caller of the BBS. With the fit rule of WriteText,
// every byte takes one column; on a terminal each is a cell that shows its
// glyph (a NUL a blank), redirected a NUL goes out as a blank and every other
// byte below 32, and 127, as "?". Only the system's own texts ring, tab or
// end lines.
void WriteName(ConsoleState& console, std::string_view name);
// MoveCursor, then WriteName.
void WriteNameAt(ConsoleState& console, int row, int column, std::string_view name);
// A list's row: `blanks` blanks (up to a row of them) written at (row,
// column), SetColour(foreground, background), then the name written at the
// same place. The same bytes and cells as those three operations one after
// the other, as one operation: the frame is checked once, after the name, so
// that a row is never shown as its blanks without its name (and the clock is
// read once a row); redirected, without the steps that do nothing there.
// Rows firstRow to lastRow wiped with a row of blanks each, in the current
// colour: the same cells and bytes as WriteAt(row, 1, 80 blanks) for each;
// redirected, one operation with one frame check.
void WipeRows(ConsoleState& console, int firstRow, int lastRow);
// The monotonic clock reading (the host's monotonicNanoseconds) that the
// last operation ended with, if no send has come after it; 0 otherwise. Given
// once: 0 again until another operation has read the clock. A loop that draws
// every record uses it for its own once-a-record check of the time instead of
// reading the clock again a moment later.
inline std::uint64_t TakeLastClockReading(ConsoleState& console) {
  const std::uint64_t reading = console.view.lastReading;
  console.view.lastReading = 0;
  return reading;
}
void WriteBlanksThenNameAt(ConsoleState& console, int row, int column, int blanks, int foreground, int background,
                           std::string_view name);

// Sends everything gathered so far to standard output. Called before every
// opening, closing, renaming or deleting of a file, before a bell, and at
// every end of a run.
void FlushConsole(ConsoleState& console);

// FlushConsole before a file is opened, closed, renamed or deleted: when the
// reader of the screen has gone (this send met it, or an earlier one that
// no operation reported yet), the file operation fails here with 68, so
// that the run ends in its section before it touches the file. Except while
// screen failures are held: then it only sends, and the next console
// operation reports the screen.
void SendBeforeFileEvent(ConsoleState& console);
// Holds (true) or lets go (false) that failure; gives the previous setting.
// The log writer holds it (logging never ends a run), the replacement from
// the backup's second name on (it finishes what it began), and the error
// trap while it deletes the copy.
bool HoldScreenFailures(ConsoleState& console, bool hold);

// Writes bytes to standard output as they are, after everything gathered: the
// unrecoverable end reports through this, outside the screen model.
void WriteRawOutput(ConsoleState& console, std::string_view bytes);

// The attribute byte of a colour pair: bits 0-3 foreground, 4-6 background,
// 7 blink.
unsigned char AttributeOf(int foreground, int background);

// A debugging hook for the terminal tests. When the environment variable
// PURVEK_SCREEN_DUMP names a host file, every end of a run writes the model
// there so that a test can compare it with what a terminal emulator made of
// the bytes sent. The file holds kScreenDumpSize bytes: the 25 rows of 80
// cells, row by row, each cell its character byte then its attribute byte;
// then the cursor row (1-25), the cursor column (1-81) and the ScreenKind
// (0 terminal, 1 redirected, 2 none), one byte each. Errors are ignored: the
// dump never changes how a run ends.
constexpr int kScreenDumpSize = kScreenRows * kScreenColumns * 2 + 3;
void DumpScreenModel(const ConsoleState& console, const char* path);
// DumpScreenModel to the path in PURVEK_SCREEN_DUMP, when it is set and not
// empty; nothing otherwise. Call after the last FlushConsole of a run.
void DumpScreenModelOnRequest(const ConsoleState& console);

// The UTF-8 of the code page 437 character that a byte from 128 to 255
// shows on the screen, for text that leaves the system as UTF-8 (a report).
std::string_view CodePage437Letter(unsigned char byte);
