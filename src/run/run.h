// One maintenance run: the run-wide state and the fixed order of the phases.
// The table of contents of the system: nothing below includes this header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "dosnames/dosnames.h"
#include "files/files.h"
#include "datafile/datafile.h"
#include "ends/ends.h"
#include "phase/phase.h"
#include "roster/roster.h"

// Everything a run keeps, made by RunMaintenance and gone with the run: each
// room's part is a record of that room's. The file services and the DOS
// names are handed theirs for the run's length; the phases and the ends get
// the console and the log with the progress.
struct RunContext {
  RunSettings settings;
  UserRoster roster;
  RunProgress progress;  // the current section, the console and the log
  FileServicesState files;
  DosNamesState names;
};

// What the options ask of a run.
struct RunOptions {
  bool dryRun = false;     // --dry-run: no file changed
  PurgeLimit purgeLimit;   // --max-purge
  bool wholeNames = false; // --whole-names
  bool restore = false;    // --restore
  std::string reportFile;  // --report=FILE, a host path; empty: none
  std::string metricsFile; // --metrics=FILE
};

// Performs one run with the program's arguments (without the program name)
// and gives the exit status.
int RunMaintenance(const std::vector<std::string>& arguments, const RunOptions& options = {});

// The command tail: the arguments joined by single blanks, leading blanks
// removed, "a" to "z" folded.
Bytes CommandTail(const std::vector<std::string>& arguments);

void DrawBanner(ConsoleState& console);

// The banner's texts.
inline constexpr std::string_view kProgramName = "Purvek/2";
// The version is the project's, major and minor, as CMakeLists.txt names it.
inline constexpr std::string_view kProgramVersion = "v" PURVEK_VERSION;
inline constexpr std::string_view kProgramTitle = "QuinDara Data Maintenance";
inline constexpr std::string_view kAuthorCredit = "Purvek/2 developers";
