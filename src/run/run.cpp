// One maintenance run, in its fixed order.
#include "run/run.h"

#include <exception>
#include <string>

#include "base/failure.h"
#include "datafile/datafile.h"
#include "run/trap.h"

int RunMaintenance(const std::vector<std::string>& arguments, bool dryRun, PurgeLimit purgeLimit) {
  RunContext context;
  RunProgress& progress = context.progress;
  progress.dryRun = dryRun;
  progress.purgeLimit = purgeLimit;
  try {
    // The trap is armed from here: a failure in any step below ends the run
    // in ReportProgramError, and no later step runs.
    try {
      EnterSection(progress, kSectionBanner);
      DrawBanner();
      context.settings = LoadSettings(progress, CommandTail(arguments));
      context.roster = ScanUserFile(progress, context.settings);
      const FilterOutcome outcome = FilterDataFile(progress, context.settings, context.roster);
      ReplaceDataFile(progress, context.settings, outcome);
      FinishRun(progress, outcome);
    } catch (const Failure& failure) {
      // Taken first: whatever the ends still do to files must not replace
      // the note of the operation that failed.
      const FileNote note = LastFileOperation();
      ReportProgramError(progress, failure.code, note);
    } catch (const std::exception& exception) {
      LogAbandonedPurge(progress, "Internal error in section " + std::to_string(progress.currentSection));
      DiscardCreatedCopy(progress);
      EndUnrecoverable(progress.log, kInternalFailure, progress.currentSection, 0, 0,
                       InternalFailureDiagnostic(progress.currentSection, exception.what()));
    }
  } catch (const RunEnded& end) {
    return end.status;
  }
  return kExitUnrecoverable;  // every path above ends through RunEnded
}
