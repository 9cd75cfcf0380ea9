// One maintenance run: the run-wide state and the fixed order of the phases.
// The table of contents of the system: nothing below includes this header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "datafile/datafile.h"
#include "ends/ends.h"
#include "phase/phase.h"
#include "roster/roster.h"

struct RunContext {
  RunSettings settings;
  UserRoster roster;
  RunProgress progress;  // the current section and the log
};

// Performs one run with the program's arguments (without the program name)
// and the options the command line gave (RunOptions, phase/phase.h), and
// gives the exit status.
int RunMaintenance(const std::vector<std::string>& arguments, const RunOptions& options = {});

// The command tail: the arguments joined by single blanks, leading blanks
// removed, "a" to "z" folded.
Bytes CommandTail(const std::vector<std::string>& arguments);

void DrawBanner();

// The banner's texts.
inline constexpr std::string_view kProgramName = "Purvek/2";
// The version is the project's, major and minor, as CMakeLists.txt names it.
inline constexpr std::string_view kProgramVersion = "v" PURVEK_VERSION;
inline constexpr std::string_view kProgramTitle = "QuinDara Data Maintenance";
inline constexpr std::string_view kAuthorCredit = "Purvek/2 developers";
