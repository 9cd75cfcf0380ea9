// The banner and the two orderly ends of a run.
#include "platform/console.h"
#include "platform/files.h"
#include "run/ending.h"
#include "run/run.h"

void DrawBanner(RunContext& context) {
  (void)context;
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

void StopWithNotice(RunContext& context, std::string_view notice, const LogOperation& logIt) {
  (void)context;
  ConsoleState& console = Console();
  SetColour(console, 12, 0);
  WriteText(console, "\a");
  WriteLine(console, notice);
  if (logIt) logIt(notice);
  SetColour(console, 7, 0);
  CloseAllFiles();
  EndProcess(kExitNotice);
}

void FinishRun(RunContext& context) {
  (void)context;
  ConsoleState& console = Console();
  SetColour(console, 7, 0);
  WriteLine(console, "");
  CloseAllFiles();
  EndProcess(kExitNormal);
}
