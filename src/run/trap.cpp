// The error trap: a failure anywhere in the run ends it here with one
// "Program Error" line; a failure while the trap itself runs ends the
// process through the unrecoverable path.
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"
#include "run/ending.h"
#include "run/run.h"
#include "run/trap.h"

void ReportProgramError(RunContext& context, int code) {
  // The handler runs once; a failure inside it is not caught again.
  const int section = context.currentSection;
  try {
    ConsoleState& console = Console();
    WriteLine(console, "");
    WriteLine(console, "");
    WriteLine(console, "Program Error " + ProgramErrorReport(code, section) + " Occured. . .");
    SetColour(console, 7, 0);
    WriteLine(console, "");
    CloseAllFiles();
  } catch (const Failure& inner) {
    unsigned segment = 0, offset = 0;
    FailureAddress(inner, &segment, &offset);
    EndUnrecoverable(inner.code, 1008, segment, offset);
  }
  // A batch job must be able to tell a failed run from a good one.
  EndProcess(code);
}

void EndUnrecoverable(int code, int section, unsigned segment, unsigned offset) {
  ConsoleState& console = Console();
  WriteRawOutput(console, UnrecoverableMessage(code, section, segment, offset));
  try {
    CloseAllFiles();
  } catch (const Failure&) {
    // Nothing is left to report a failure to.
  }
  if (KeyboardAndScreenAttached()) {
    WriteRawOutput(console, "\r\nHit any key to return to system");
    WaitForOneKey();
    WriteRawOutput(console, "\r\n");
  }
  EndProcess(kExitUnrecoverable);
}
