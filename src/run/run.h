// One maintenance run: the run-wide state and the fixed order of the phases.
// The table of contents of the system: nothing below includes this header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "datafile/datafile.h"
#include "phase/phase.h"
#include "roster/roster.h"

struct RunContext {
  RunSettings settings;
  UserRoster roster;
  RunProgress progress;  // the current section and the log
};

// Performs one run with the program's arguments (without the program name)
// and gives the exit status.
// A dry run changes no file. The purge limit is --max-purge's.
int RunMaintenance(const std::vector<std::string>& arguments, bool dryRun = false, PurgeLimit purgeLimit = {});

// The command tail: the arguments joined by single blanks, leading blanks
// removed, "a" to "z" folded.
Bytes CommandTail(const std::vector<std::string>& arguments);

void DrawBanner();
// The normal end: the log's held lines, colour 7 on 0, one line end, exit
// status 0; the closing line after it (a dry run's summary, or what the real
// run did); the warning of lost log lines
// on standard error.
[[noreturn]] void FinishRun(RunProgress& progress, const FilterOutcome& outcome);
// "Dry run: 3 of 11 records would be purged; no file was changed."
Bytes DryRunSummary(const FilterOutcome& outcome);
// The closing line of a real run: "Purged 3 of 11 records; QUINDARA.DAT
// replaced, the old one kept as QUINDARA.BAK." or "Nothing to purge in 11
// records; QUINDARA.DAT left as it was."
Bytes RunSummary(const FilterOutcome& outcome);

// The banner's texts.
inline constexpr std::string_view kProgramName = "Purvek/2";
// The version is the project's, major and minor, as CMakeLists.txt names it.
inline constexpr std::string_view kProgramVersion = "v" PURVEK_VERSION;
inline constexpr std::string_view kProgramTitle = "QuinDara Data Maintenance";
inline constexpr std::string_view kAuthorCredit = "Purvek/2 developers";
