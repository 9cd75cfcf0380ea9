// Where the phases and the ends draw on the 80x25 screen, and in which
// colours: the rows, the columns and the colour pairs of every screen text,
// so that the layout stands in one place.
#pragma once

#include <string_view>

#include "console/console.h"

// --- Colours (foreground 0 to 15; the background is black everywhere but
// in the banner's bar) ---------------------------------------------------
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGrey = 7;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kWhite = 15;

inline constexpr int kBannerForeground = kWhite, kBannerBackground = kBlue;
inline constexpr int kHeadingForeground = kLightCyan;  // a phase's heading
inline constexpr int kTextForeground = kWhite;         // what follows a heading, the list's names
inline constexpr int kPurgedForeground = kLightRed;    // " (purged)"
inline constexpr int kRestoredForeground = kLightGreen;  // " (restored)"
inline constexpr int kNoticeForeground = kLightRed;    // a notice's line
inline constexpr int kEndForeground = kGrey;           // the colour every end leaves behind

// --- Row 1: the banner's bar ----------------------------------------------
inline constexpr int kBannerRow = 1;
inline constexpr int kBannerNameColumn = 4;     // the program's name and version
inline constexpr int kBannerTitleColumn = 28;   // tabbed to
inline constexpr int kBannerCreditColumn = 60;  // tabbed to; ends by column 80

// --- Row 3: the loading line, then each phase's heading -------------------
inline constexpr int kHeadingRow = 3;
inline constexpr int kHeadingWipeColumn = 4;  // a phase wipes the row from here
inline constexpr int kHeadingColumn = 5;
// The blanks a phase wipes the row with: up to column 79, or (the data
// file's filter) up to column 48, the list taking the rest of the row.
inline constexpr int kHeadingWipeBlanks = 76;
inline constexpr int kFilterHeadingWipeBlanks = 45;
// The user file's names, each over the last one, after the heading.
inline constexpr int kRosterNameColumn = 24;
inline constexpr int kRosterNameWidth = 36;

// --- Rows 3 to 24: the list of records (purged or restored) ---------------
inline constexpr int kFirstListRow = 3;
inline constexpr int kLastListRow = 24;
inline constexpr int kListNameColumn = 28;
inline constexpr int kListNameBlanks = 50;  // wiped before each name
inline constexpr int kListMarkColumn = 65;  // " (purged)", " (restored)"

// Blanks for a whole row; the row parts are cut from them.
inline constexpr std::string_view kRowOfBlanks =
    "                                                                                ";
static_assert(kRowOfBlanks.size() == kScreenColumns);

// A phase's heading on row 3 from column 5 in the heading's colour; what
// follows it is written in the text colour.
void DrawHeading(ConsoleState& console, std::string_view heading);
