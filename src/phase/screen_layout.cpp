/*
 * Puts a heading on the screen in its own colour.
 */
#include "phase/screen_layout.h"

void DrawHeading(ConsoleState& console, std::string_view heading) {
  SetColour(console, kHeadingForeground, kBlack);
  // Wipes nothing first: the tail of a longer old text would stay.
  WriteAt(console, kHeadingRow, kHeadingColumn, heading);
  SetColour(console, kTextForeground, kBlack);
}
