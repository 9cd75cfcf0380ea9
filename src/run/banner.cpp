// The banner and the normal end of a run.
#include "console/console.h"
#include "files/files.h"
#include "run/run.h"

#include <string>

void DrawBanner() {
  ConsoleState& console = Console();
  ClearScreen(console);
  MoveCursor(console, 1, 1);
  SetColour(console, 15, 1);
  WriteText(console, Bytes(80, ' '));
  // The credit is tabbed to column 60 and must end by column 80, so that the
  // bar stays one row.
  static_assert(kAuthorCredit.size() <= 21);
  MoveCursor(console, 1, 4);
  WriteText(console, kProgramName);
  WriteText(console, " ");
  WriteText(console, kProgramVersion);
  TabTo(console, 28);
  WriteText(console, kProgramTitle);
  TabTo(console, 60);
  WriteLine(console, kAuthorCredit);
  MoveCursor(console, 3, 5);
  SetColour(console, 15, 0);
  WriteText(console, "LOADING QUINDARA.CFG FILE");
}

void FinishRun(RunProgress& progress, const FilterOutcome& outcome) {
  // Every held line is out (or counted lost) before the end warns of losses.
  FlushLog(progress.log);
  ConsoleState& console = Console();
  SetColour(console, 7, 0);
  WriteLine(console, "");
  // A screen saved by cron says at once what the night did.
  WriteLine(console, progress.dryRun ? DryRunSummary(outcome) : RunSummary(outcome));
  CloseAllFiles();
  UnwindRun(kExitNormal, LostLogLinesDiagnostic(progress.log));
}

Bytes DryRunSummary(const FilterOutcome& outcome) {
  return "Dry run: " + std::to_string(outcome.dropped) + " of " + std::to_string(outcome.records) +
         (outcome.records == 1 ? " record" : " records") + " would be purged; no file was changed.";
}

Bytes RunSummary(const FilterOutcome& outcome) {
  const std::string records = std::to_string(outcome.records) + (outcome.records == 1 ? " record" : " records");
  if (!Purged(outcome)) return "Nothing to purge in " + records + "; QUINDARA.DAT left as it was.";
  return "Purged " + std::to_string(outcome.dropped) + " of " + records +
         "; QUINDARA.DAT replaced, the old one kept as QUINDARA.BAK.";
}
