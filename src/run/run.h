// One maintenance run: the run-wide state and the fixed order of the phases.
// The table of contents of the system: nothing below includes this header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "phase/phase.h"
#include "roster/roster.h"

struct RunContext {
  RunSettings settings;
  UserRoster roster;
  RunProgress progress;  // the current section and the log
};

// Performs one run with the program's arguments (without the program name)
// and gives the exit status.
int RunMaintenance(const std::vector<std::string>& arguments);

// The command tail: the arguments joined by single blanks, leading blanks
// removed, "a" to "z" folded.
Bytes CommandTail(const std::vector<std::string>& arguments);

void DrawBanner();
// The normal end: the log's held lines, colour 7 on 0, one line end, exit
// status 0.
[[noreturn]] void FinishRun(RunLog& log);

// The banner's texts.
inline constexpr std::string_view kProgramName = "Purvek/2";
inline constexpr std::string_view kProgramVersion = "v2.10";
inline constexpr std::string_view kProgramTitle = "QuinDara Data Maintenance";
inline constexpr std::string_view kAuthorCredit = "Purvek/2 developers";
