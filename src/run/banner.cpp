// The banner of a run.
#include "console/console.h"
#include "phase/screen_layout.h"
#include "run/run.h"

void DrawBanner(ConsoleState& console) {
  ClearScreen(console);
  MoveCursor(console, kBannerRow, 1);
  SetColour(console, kBannerForeground, kBannerBackground);
  WriteText(console, kRowOfBlanks);
  // The credit is tabbed to column 60 and must end by column 80, so that the
  // bar stays one row.
  static_assert(kAuthorCredit.size() <= kScreenColumns - kBannerCreditColumn + 1);
  MoveCursor(console, kBannerRow, kBannerNameColumn);
  WriteText(console, kProgramName);
  WriteText(console, " ");
  WriteText(console, kProgramVersion);
  TabTo(console, kBannerTitleColumn);
  WriteText(console, kProgramTitle);
  TabTo(console, kBannerCreditColumn);
  WriteLine(console, kAuthorCredit);
  MoveCursor(console, kHeadingRow, kHeadingColumn);
  SetColour(console, kTextForeground, kBlack);
  WriteText(console, "LOADING QUINDARA.CFG FILE");
}
