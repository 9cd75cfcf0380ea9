// One maintenance run, in its fixed order.
#include "run/run.h"

#include <exception>
#include <string_view>

#include "base/failure.h"
#include "console/console.h"
#include "host/process.h"
#include "datafile/datafile.h"
#include "ends/ends.h"

namespace {

// One run, its end's status; end: how it ended.
int RunToItsEnd(RunContext& context, const std::vector<std::string>& arguments, RunEndKind& end) {
  RunProgress& progress = context.progress;
  try {
    // The trap is armed from here: a failure in any step below ends the run
    // in ReportProgramError, and no later step runs.
    EnterSection(progress, kSectionBanner);
    DrawBanner(progress.console);
    context.settings = LoadSettings(progress, CommandTail(arguments));
    FilterOutcome outcome;
    if (progress.restore) {
      outcome = RestoreDataFile(progress, context.settings);
    } else {
      context.roster = ScanUserFile(progress, context.settings);
      outcome = FilterDataFile(progress, context.settings, context.roster);
    }
    ReplaceDataFile(progress, context.settings, outcome);
    const int status = FinishRun(progress, outcome.records, outcome.dropped);
    end = NormalEndKind(progress);
    return status;
  } catch (const RunEnded& ended) {
    end = RunEndKind::Notice;
    return ended.status;
  } catch (const StopRequested& stop) {
    end = RunEndKind::Stopped;
    return EndStopped(progress, stop.signal);
  } catch (const Failure& failure) {
    end = RunEndKind::Error;
    return ReportProgramError(progress, failure);
  } catch (const std::exception& exception) {
    end = RunEndKind::Error;
    return EndInternalFailure(progress, exception.what());
  }
}

// The rooms that keep state work on this run's while it lasts, and on what
// they had before once it is over (a test's, or none).
struct HandedState {
  FileServicesState* files;
  DosNamesState* names;
  explicit HandedState(RunContext& context)
      : files(UseFileServicesState(&context.files)), names(UseDosNamesState(&context.names)) {}
  ~HandedState() {
    UseFileServicesState(files);
    UseDosNamesState(names);
  }
  HandedState(const HandedState&) = delete;
  HandedState& operator=(const HandedState&) = delete;
};

}  // namespace

int RunMaintenance(const std::vector<std::string>& arguments, const RunOptions& options) {
  RunContext context;
  RunProgress& progress = context.progress;
  const HandedState handed(context);
  std::string message;
  if (!LoadDriveMap(EnvironmentValue("PURVEK_DRIVES"), &message)) {
    WriteStandardStream(2, DriveMapDiagnostic(message));
    return kExitUsage;
  }
  ConsoleState& console = progress.console;
  OpenConsole(console);
  context.files.eventHook = [&console] { SendBeforeFileEvent(console); };
  progress.log.screen = &console;
  progress.dryRun = options.dryRun;
  progress.purgeLimit = options.purgeLimit;
  progress.wholeNames = options.wholeNames;
  progress.restore = options.restore;
  progress.namesRecords = !options.reportFile.empty();
  RunReporting reporting;
  reporting.startedAt = SteadyClock();
  reporting.status = RunToItsEnd(context, arguments, reporting.end);
  // Every end passes here, once the screen and its line are out.
  reporting.reportFile = options.reportFile;
  reporting.metricsFile = options.metricsFile;
  reporting.dataFile = context.settings.dataFile;
  const Bytes backupFile = progress.madeBackup ? JoinBytes(FirstDotStem(context.settings.dataFile), "BAK") : Bytes();
  reporting.backupFile = backupFile;
  ReportRunEnd(progress, reporting);
  // Every end sent the screen; this only catches one that forgot to.
  FlushConsole(console);
  return reporting.status;
}
