// Private to the console: the pieces between the screen model, standard
// output and the terminal renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "host/host.h"

constexpr std::uint64_t kFrameNanoseconds = 1000000000u / 60;
// Redirected output that piles up faster than frames go out is written in
// pieces of about this size.
constexpr std::size_t kLargestGather = 64 * 1024;

// The fit rule: a text of `length` bytes written from `column` stays on the
// row when it ends by column 80, or when the column is 1 (then it wraps).
// Inline: every write asks it.
inline bool FitsOnRow(int column, std::size_t length) {
  // The output column of redirected text can stand far past column 81.
  if (length == 0 || column == 1) return true;
  return column <= kPendingWrap && length <= static_cast<std::size_t>(kPendingWrap - column);
}

// The column TabTo aims at: n for 1 to 80, n modulo 80 above (0 counts as 1),
// 1 for n <= 0.
int TabTarget(int column);

// The redirected rules: the bytes of a text as they go to standard output,
// with the fit rule and the output column. lineEnd adds the CR LF of
// WriteLine.
void WriteRedirected(ConsoleState& console, std::string_view text, bool lineEnd);
void TabToRedirected(ConsoleState& console, int target);
// `count` blanks (at most a row) by the redirected rules: WriteRedirected of
// them without looking at them.
void WriteBlanksRedirected(ConsoleState& console, std::size_t count);
// A name by the redirected rules: every byte one column, none of them a
// control (see WriteName).
void WriteNameRedirected(ConsoleState& console, std::string_view name);
// The list's row redirected (see WriteBlanksThenNameAt): the cursor set,
// `blanks` blanks written and ended as an operation, the colour and the
// cursor set, the name written and ended as an operation.
void WriteBlanksThenNameRedirected(ConsoleState& console, int row, int column, std::size_t blanks, int foreground,
                                   int background, std::string_view name);

// False while the screen is there. Once its reader has gone: raises 68 the
// first time it is asked, and gives true (skip the operation) afterwards.
bool SkipForGoneScreen(ConsoleState& console);
// The same, with the usual answer (the screen is there) found inline: every
// operation asks.
inline bool SkipIfScreenGone(ConsoleState& console) { return console.screenGone && SkipForGoneScreen(console); }
// Two readings of a clock that lags by less than clockLag are apart by more
// than the time between them, less clockLag: due this early, the frame never
// goes out later than with an exact clock.
inline bool FrameDue(const TerminalView& view, std::uint64_t now) {
  return now - view.lastSend + view.clockLag >= kFrameNanoseconds;
}
// What is gathered goes out now; the frame's time is `now`.
void Send(ConsoleState& console, std::uint64_t now);
// ConsoleOperationDone apart from its usual case.
void FinishOperation(ConsoleState& console);
// Called at the end of every operation: sends what is gathered once a frame
// is due (1/60 s after the last send), or at once when gathering is off.
// The usual case (a screen that is there, gathering, no frame due yet) is
// answered inline with its one clock reading.
inline void ConsoleOperationDone(ConsoleState& console) {
  TerminalView& view = console.view;
  if (console.kind == ScreenKind::None || console.screenGone || !view.gather ||
      view.pending.size() >= kLargestGather) {
    FinishOperation(console);
    return;
  }
  const std::uint64_t now = Host().monotonicNanoseconds();
  view.lastReading = now;
  if (!FrameDue(view, now)) return;
  Send(console, now);
  // The send met a reader that has gone.
  SkipForGoneScreen(console);
}
// Sends everything gathered now (on a terminal: the changed cells).
void SendGathered(ConsoleState& console);
// On a terminal: everything gathered, then the bell.
void SendBell(ConsoleState& console);

// The first clear of a terminal: wipes everything it shows (a larger one
// included) so that nothing stale stays outside the 80x25 screen.
void ResetTerminal(ConsoleState& console);
// Appends to view.pending the sequences that make the terminal show the
// model: only the cells that differ from what it shows, then the cursor.
void RenderChanges(ConsoleState& console);

// How a cell's character byte is drawn: its code page 437 glyph as UTF-8, or
// outside a UTF-8 locale a printable ASCII byte. Never a control byte.
std::string_view CellGlyph(unsigned char character, bool utf8);
