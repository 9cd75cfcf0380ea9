// The stop on request: SIGTERM or SIGHUP before the replacement began ends
// the run as if it had changed nothing, and says so.
#include <string>

#include "console/console.h"
#include "ends/ends.h"
#include "files/files.h"
#include "host/process.h"
#include "phase/screen_layout.h"

int EndStopped(RunProgress& progress, int signal) {
  const std::string name = SignalName(signal);
  // The purge lines already in the log would say records went that are all
  // still there.
  LogAbandonedPurge(progress, "stopped by " + name);
  FlushLog(progress.log);
  DiscardCreatedCopy(progress);
  // Nothing failed: the screen gets no report, only the colour and the line
  // end of every end. A screen that went away changes nothing of the stop.
  try {
    ConsoleState& console = progress.console;
    SetColour(console, kEndForeground, kBlack);
    WriteLine(console, "");
  } catch (const Failure&) {
  }
  // The files were only read, or deleted already: a close that fails loses
  // nothing.
  try {
    CloseAllFiles();
  } catch (const Failure&) {
  }
  progress.endLine = StoppedDiagnostic(name, progress.currentSection);
  SendScreenAndLine(progress.console, progress.endLine + WarningLines(progress));
  return kExitStopBase + signal;
}
