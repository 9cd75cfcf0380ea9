// The error trap: a failure anywhere in the run ends it with one "Program
// Error" line; a failure while the trap itself runs ends the run through the
// unrecoverable path.
#pragma once

#include <string>

struct RunProgress;

// A failure ends the run while the data file still stands under its own
// name: the copy this run created goes (when it can), before any error is
// shown, so that a disk it filled has room again for the BBS.
void DiscardCreatedCopy(RunProgress& progress);
// The "Program Error" line for code in the current section, every file
// closed, the code as the exit status.
[[noreturn]] void ReportProgramError(RunProgress& progress, int code);
// The end for a failure inside the trap, or an internal failure: its report
// outside the screen model, the key wait when someone is there, status 255.
[[noreturn]] void EndUnrecoverable(int code, int section, unsigned segment, unsigned offset);

// "5300:1004": the code's last two digits, "00:", the section.
std::string ProgramErrorReport(int code, int section);
// The whole output of the unrecoverable end, line ends included.
std::string UnrecoverableMessage(int code, int section, unsigned segment, unsigned offset);
