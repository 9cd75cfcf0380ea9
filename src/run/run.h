// One maintenance run: the run-wide state, the fixed order of the phases, the
// banner, the orderly ends and the error trap.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "roster/roster.h"

struct RunContext {
  RunSettings settings;
  UserRoster roster;
  int displayRow = 0;
  bool inVerifiedSection = false;
  bool purged = false;
  int currentSection = 0;
};

// Exit statuses of the process.
constexpr int kExitNormal = 0;
constexpr int kExitNotice = 1;
constexpr int kExitBadDrives = 2;
constexpr int kExitUnrecoverable = 255;

// Thrown by the ends of a run to unwind to RunMaintenance, which gives the
// status back to main. Nothing is drawn or written after it is thrown.
struct RunEnded {
  int status;
};

void EnterSection(RunContext& context, int section);

// Performs one run with the program's arguments (without the program name)
// and gives the exit status.
int RunMaintenance(const std::vector<std::string>& arguments);

// The command tail: the arguments joined by single blanks, leading blanks
// removed, "a" to "z" folded.
Bytes CommandTail(const std::vector<std::string>& arguments);

void DrawBanner(RunContext& context);
using LogOperation = std::function<void(std::string_view notice)>;
[[noreturn]] void StopWithNotice(RunContext& context, std::string_view notice,
                                 const LogOperation& logIt = nullptr);
[[noreturn]] void FinishRun(RunContext& context);
[[noreturn]] void ReportProgramError(RunContext& context, int code);
// The end for a failure inside the trap, or an internal failure.
[[noreturn]] void EndUnrecoverable(int code, int section, unsigned segment, unsigned offset);

// The banner's texts.
inline constexpr std::string_view kProgramName = "Purvek/2";
inline constexpr std::string_view kProgramVersion = "v2.10";
inline constexpr std::string_view kProgramTitle = "QuinDara Data Maintenance";
inline constexpr std::string_view kAuthorCredit = "Purvek/2 developers";
