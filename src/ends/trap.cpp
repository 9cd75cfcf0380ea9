// The error trap: a failure anywhere in the run ends it with one "Program
// Error" line; a failure while the trap itself runs ends the run through the
// unrecoverable end.
#include "base/failure.h"
#include "console/console.h"
#include "ends/ends.h"
#include "files/files.h"
#include "host/process.h"
#include "phase/screen_layout.h"
#include "replacement/replacement.h"

void DiscardCreatedCopy(RunProgress& progress) {
  if (progress.createdCopy.empty() || progress.keepCreatedCopy) return;
  // Every line made so far is out before a file is deleted.
  FlushLog(progress.log);
  // A copy that cannot be deleted stays; the next run deletes it first. So
  // does a file of its name that is not this run's copy. A screen gone away
  // keeps no copy.
  HoldScreenFailures(progress.console, true);
  if (progress.createdCopyPlace.dosPath.empty()) {
    DiscardOwnFile(progress.createdCopy, progress.createdCopyIdentity);
  } else {
    DiscardOwnFile(progress.createdCopyPlace, progress.createdCopyIdentity);
  }
  progress.createdCopy.clear();
  progress.createdCopyIdentity = {};
  progress.createdCopyPlace = {};
}

void LogAbandonedPurge(RunProgress& progress, std::string_view report) {
  // Purge lines in the log of a run whose copy never took the data file's
  // place would say records went that are all still there.
  if (progress.purgeLines > 0 && !progress.createdCopy.empty()) {
    WriteLog(progress.log, AbandonedPurgeLine(report, progress.options.restore));
  }
}

int ReportProgramError(RunProgress& progress, Failure failure) {
  // The handler runs once; a failure inside it is not caught again.
  const int section = progress.currentSection;
  NameRoleIn(progress, failure.context);
  const std::string report = ProgramErrorReport(failure.code, section);
  LogAbandonedPurge(progress, "Program Error " + report);
  // What the log holds goes out before the copy is deleted and the report
  // shown (appending never raises).
  FlushLog(progress.log);
  DiscardCreatedCopy(progress);
  try {
    ConsoleState& console = progress.console;
    WriteLine(console, "");
    WriteLine(console, "");
    // "Occured" is deliberate: the line is spelled as it always was, and
    // the sysops' scripts and the troubleshooting table match it so.
    WriteLine(console, "Program Error " + report + " Occured. . .");
    SetColour(console, kEndForeground, kBlack);
    WriteLine(console, "");
    CloseAllFiles();
  } catch (const Failure& caught) {
    Failure inner = caught;
    NameRoleIn(progress, inner.context);
    unsigned segment = 0, offset = 0;
    FailureAddress(inner, &segment, &offset);
    progress.endReport = report;
    progress.endLine = TrapFailureDiagnostic(report, failure, inner);
    return EndUnrecoverable(progress.console, progress.log, inner.code, kLastSection, segment, offset,
                            progress.endLine + WarningLines(progress));
  }
  // A batch job must be able to tell a failed run from a good one.
  progress.endReport = report;
  progress.endLine = ProgramErrorDiagnostic(report, failure);
  SendScreenAndLine(progress.console, progress.endLine + WarningLines(progress));
  return failure.code;
}

int EndInternalFailure(RunProgress& progress, std::string_view detail) {
  const int section = progress.currentSection;
  LogAbandonedPurge(progress, "Internal error in section " + std::to_string(section));
  DiscardCreatedCopy(progress);
  progress.endLine = InternalFailureDiagnostic(section, detail);
  return EndUnrecoverable(progress.console, progress.log, kInternalFailure, section, 0, 0,
                          progress.endLine + WarningLines(progress));
}

int EndUnrecoverable(ConsoleState& console, RunLog& log, int code, int section, unsigned segment, unsigned offset,
                     std::string_view diagnostic) {
  FlushLog(log);
  WriteRawOutput(console, UnrecoverableMessage(code, section, segment, offset));
  try {
    CloseAllFiles();
  } catch (const Failure&) {
    // Nothing is left to report a failure to.
  }
  // Before the key wait: whoever is at the terminal reads it first.
  WriteStandardStream(2, diagnostic);
  if (KeyboardAndScreenAttached()) {
    WriteRawOutput(console, "\r\nHit any key to return to system");
    WaitForOneKey();
    WriteRawOutput(console, "\r\n");
  }
  SendScreenAndLine(console, {});
  return kExitUnrecoverable;
}
