// One maintenance run, in its fixed order.
#include <exception>

#include "datafile/datafile.h"
#include "platform/failure.h"
#include "run/run.h"

int RunMaintenance(const std::vector<std::string>& arguments) {
  RunContext context;
  try {
    // The trap is armed from here: a failure in any step below ends the run
    // in ReportProgramError, and no later step runs.
    try {
      EnterSection(context, 1000);
      DrawBanner(context);
      context.settings = LoadSettings(context, CommandTail(arguments));
      context.roster = ScanUserFile(context);
      const FilterOutcome outcome = FilterDataFile(context);
      ReplaceDataFile(context, outcome);
      FinishRun(context);
    } catch (const Failure& failure) {
      if (failure.code > 255) {
        unsigned segment = 0, offset = 0;
        FailureAddress(failure, &segment, &offset);
        EndUnrecoverable(failure.code, context.currentSection, segment, offset);
      }
      ReportProgramError(context, failure.code);
    } catch (const std::exception&) {
      EndUnrecoverable(kInternalFailure, context.currentSection, 0, 0);
    }
  } catch (const RunEnded& end) {
    return end.status;
  }
  return kExitUnrecoverable;  // every path above ends through RunEnded
}
