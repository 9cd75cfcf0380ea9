// The stop with a notice: the one early end that is not a failure.
#include "console/console.h"
#include "files/files.h"
#include "phase/phase.h"

void StopWithNotice(RunProgress& progress, MissingInput which, std::string_view path) {
  const Notice& notice = NoticeOf(which);
  // What the log holds goes out before the notice is shown.
  FlushLog(progress.log);
  ConsoleState& console = Console();
  SetColour(console, 12, 0);
  WriteText(console, "\a");
  WriteLine(console, notice.screenText);
  if (notice.logged) WriteLog(progress.log, notice.screenText);
  SetColour(console, 7, 0);
  FlushLog(progress.log);
  CloseAllFiles();
  UnwindRun(kExitNotice, NoticeDiagnostic(which, path, progress.keyLookalike[static_cast<int>(which)]));
}
