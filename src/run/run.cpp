// One maintenance run, in its fixed order.
#include "run/run.h"

#include <exception>

#include "base/failure.h"
#include "datafile/datafile.h"
#include "ends/ends.h"

int RunMaintenance(const std::vector<std::string>& arguments, bool dryRun, PurgeLimit purgeLimit) {
  RunContext context;
  RunProgress& progress = context.progress;
  progress.dryRun = dryRun;
  progress.purgeLimit = purgeLimit;
  try {
    // The trap is armed from here: a failure in any step below ends the run
    // in ReportProgramError, and no later step runs.
    EnterSection(progress, kSectionBanner);
    DrawBanner();
    context.settings = LoadSettings(progress, CommandTail(arguments));
    context.roster = ScanUserFile(progress, context.settings);
    const FilterOutcome outcome = FilterDataFile(progress, context.settings, context.roster);
    ReplaceDataFile(progress, context.settings, outcome);
    return FinishRun(progress, outcome.records, outcome.dropped);
  } catch (const RunEnded& end) {
    return end.status;
  } catch (const StopRequested& stop) {
    return EndStopped(progress, stop.signal);
  } catch (const Failure& failure) {
    return ReportProgramError(progress, failure);
  } catch (const std::exception& exception) {
    return EndInternalFailure(progress, exception.what());
  }
}
