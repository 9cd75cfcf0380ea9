// The stop with a notice: the one early end that is not a failure.
#include "console/console.h"
#include "files/files.h"
#include "phase/phase.h"

void StopWithNotice(RunProgress& progress, std::string_view notice, NoticeLog logging) {
  // What the log holds goes out before the notice is shown.
  FlushLog(progress.log);
  ConsoleState& console = Console();
  SetColour(console, 12, 0);
  WriteText(console, "\a");
  WriteLine(console, notice);
  if (logging == NoticeLog::Logged) WriteLog(progress.log, notice);
  SetColour(console, 7, 0);
  FlushLog(progress.log);
  CloseAllFiles();
  UnwindRun(kExitNotice);
}
