// The banner of a run.
#include "console/console.h"
#include "run/run.h"

void DrawBanner(ConsoleState& console) {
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
