// The error trap: a failure anywhere in the run ends it with one "Program
// Error" line; a failure while the trap itself runs ends the run through the
// unrecoverable path.
#pragma once

#include <string>
#include <string_view>

#include "files/files.h"

struct RunLog;
struct RunProgress;

// A failure ends the run while the data file still stands under its own
// name: the copy this run created goes (when it can), before any error is
// shown, so that a disk it filled has room again for the BBS.
void DiscardCreatedCopy(RunProgress& progress);
// Before that: a run that made purge lines for the log and ends while the
// data file still stands as it was logs that the purge was abandoned, with
// report as the screen shows the failure ("Program Error 5900:1008").
void LogAbandonedPurge(RunProgress& progress, std::string_view report);
// The "Program Error" line for code in the current section, every file
// closed, then the line on standard error that names the failing operation
// of note; the code as the exit status.
[[noreturn]] void ReportProgramError(RunProgress& progress, int code, const FileNote& note);
// The end for a failure inside the trap, or an internal failure: its report
// outside the screen model, the key wait when someone is there, the line
// diagnostic on standard error, status 255.
// The lines the log still holds go out first.
[[noreturn]] void EndUnrecoverable(RunLog& log, int code, int section, unsigned segment, unsigned offset,
                                   std::string_view diagnostic);

// "5300:1004": the code's last two digits, "00:", the section.
std::string ProgramErrorReport(int code, int section);
// The log line of a failed run that had logged purge lines: "Purge
// abandoned: Program Error 5900:1008; QUINDARA.DAT left as it was", with
// report "Program Error 5900:1008".
std::string AbandonedPurgeLine(std::string_view report);
// "1A2B:0042": a place in the program's code.
std::string FailureAddressText(unsigned segment, unsigned offset);
// The whole output of the unrecoverable end, line ends included.
std::string UnrecoverableMessage(int code, int section, unsigned segment, unsigned offset);
