// The normal end of a run and its closing line.
#include <string>

#include "console/console.h"
#include "ends/ends.h"
#include "files/files.h"
#include "phase/screen_layout.h"

int FinishRun(RunProgress& progress, int records, int dropped) {
  // Every held line is out (or counted lost) before the end warns of losses.
  FlushLog(progress.log);
  ConsoleState& console = progress.console;
  SetColour(console, kEndForeground, kBlack);
  WriteLine(console, "");
  // A screen saved by cron says at once what the night did.
  if (progress.restore) {
    WriteLine(console, RestoreSummary(progress.restored, progress.dryRun));
  } else {
    WriteLine(console, progress.dryRun ? DryRunSummary(records, dropped) : RunSummary(records, dropped));
  }
  CloseAllFiles();
  SendScreenAndLine(progress.console, WarningLines(progress) + LostLogLinesDiagnostic(progress.log));
  return kExitNormal;
}

namespace {

std::string RecordsText(int records) { return std::to_string(records) + (records == 1 ? " record" : " records"); }

}  // namespace

Bytes DryRunSummary(int records, int dropped) {
  return "Dry run: " + std::to_string(dropped) + " of " + RecordsText(records) + " would be purged; no file was changed.";
}

Bytes RunSummary(int records, int dropped) {
  if (dropped == 0) return "Nothing to purge in " + RecordsText(records) + "; QUINDARA.DAT left as it was.";
  // 79 columns at most with seven-digit counts: it never wraps on an
  // 80-column terminal.
  return "Purged " + std::to_string(dropped) + " of " + RecordsText(records) +
         "; the old data file is kept as QUINDARA.BAK.";
}

Bytes RestoreSummary(int restored, bool dryRun) {
  if (dryRun) return "Dry run: " + RecordsText(restored) + " would be restored; no file was changed.";
  if (restored == 0) return "Nothing to restore: QUINDARA.DAT holds every line of QUINDARA.BAK.";
  return "Restored " + RecordsText(restored) + "; the data file before is kept as QUINDARA.BAK.";
}
