// Gathering screen output into frames. What the operations produce waits in
// view.pending and goes out in one write once 1/60 s has passed since the
// last send, when FlushConsole is called (before every file is opened,
// closed, renamed or deleted, and at every end of a run), and before a bell.
// A person watching sees each operation before the next can be noticed, and
// a run makes few writes however much it draws. On a terminal the frame is
// rendered only when it is sent, so an operation costs a clock reading (a
// coarse one, allowed for).
#include <cerrno>
#include <cstdint>

#include "console/console.h"
#include "console/console_internal.h"
#include "base/failure.h"
#include "host/host.h"

namespace {

// A screen whose reader has gone is noted; the operation under way fails.
void NoteWriteResult(ConsoleState& console, std::int64_t written) {
  if (written < 0 && errno == EPIPE) console.screenGone = true;
}

void WritePending(ConsoleState& console) {
  FrameBytes& pending = console.view.pending;
  if (pending.empty()) return;
  // Any other refusal loses the bytes: a screen that refuses them is no
  // reason to stop a run.
  NoteWriteResult(console, Host().write(console.outputFd, pending.data(), pending.size()));
  pending.clear();
}

}  // namespace

void Send(ConsoleState& console, std::uint64_t now) {
  if (console.kind == ScreenKind::Terminal) RenderChanges(console);
  WritePending(console);
  console.view.lastSend = now;
  // The write may have waited for its reader: the reading is old now.
  console.view.lastReading = 0;
}

bool SkipForGoneScreen(ConsoleState& console) {
  if (!console.screenGone) return false;
  console.view.pending.clear();
  if (console.screenGoneReported) return true;
  console.screenGoneReported = true;
  Raise(kDeviceUnavailable, InWords("the screen went away: the reader of standard output has gone"));
}

void SendGathered(ConsoleState& console) {
  // Also called at file events and at the ends, which must not fail for it:
  // the next console operation reports a screen that went away.
  if (console.kind == ScreenKind::None || console.screenGone) return;
  Send(console, Host().monotonicNanoseconds());
}

void SendBell(ConsoleState& console) {
  if (console.kind != ScreenKind::Terminal || console.screenGone) return;
  RenderChanges(console);
  console.view.pending.push_back('\a');
  WritePending(console);
  console.view.lastSend = Host().monotonicNanoseconds();
  console.view.lastReading = 0;
}

void FinishOperation(ConsoleState& console) {
  console.view.lastReading = 0;
  if (console.kind == ScreenKind::None || SkipForGoneScreen(console)) return;
  TerminalView& view = console.view;
  if (!view.gather || view.pending.size() >= kLargestGather) {
    SendGathered(console);
  } else {
    const std::uint64_t now = Host().monotonicNanoseconds();
    if (FrameDue(view, now)) Send(console, now);
  }
  // The send of this very operation met a reader that has gone.
  SkipForGoneScreen(console);
}

void FlushConsole(ConsoleState& console) { SendGathered(console); }

void SendBeforeFileEvent(ConsoleState& console) {
  SendGathered(console);
  if (!console.screenFailuresHeld) SkipForGoneScreen(console);
}

bool HoldScreenFailures(ConsoleState& console, bool hold) {
  const bool was = console.screenFailuresHeld;
  console.screenFailuresHeld = hold;
  return was;
}

void WriteRawOutput(ConsoleState& console, std::string_view bytes) {
  if (console.kind == ScreenKind::None || console.screenGone) return;
  SendGathered(console);
  NoteWriteResult(console, Host().write(console.outputFd, bytes.data(), bytes.size()));
  // The terminal now shows something the model does not know of.
  console.view.shownRow = 0;
  console.view.shownColumn = 0;
  console.view.repaint = true;
  console.view.afterRawOutput = true;
}
