// The stop with a notice: the one early end that is not a failure.
#include "console/console.h"
#include "ends/ends.h"
#include "files/files.h"
#include "phase/screen_layout.h"

void StopWithNotice(RunProgress& progress, const Notice& notice, std::string_view path, std::string_view lookalike) {
  // What the log holds goes out before the notice is shown.
  FlushLog(progress.log);
  ConsoleState& console = progress.console;
  SetColour(console, kNoticeForeground, kBlack);
  WriteText(console, "\a");
  WriteLine(console, notice.screenText);
  if (notice.logged) WriteLog(progress.log, notice.screenText);
  SetColour(console, kEndForeground, kBlack);
  FlushLog(progress.log);
  CloseAllFiles();
  progress.endLine = NoticeDiagnostic(notice, path, lookalike);
  SendScreenAndLine(progress.console, progress.endLine + WarningLines(progress));
  throw RunEnded{kExitNotice};
}
