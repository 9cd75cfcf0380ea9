// The ends of a run, all in one room: the stop with a notice, the error
// trap, the unrecoverable end and the normal end with its closing line, and
// every line the run writes to standard error. A failure reaches the trap
// carrying what happened (see base/failure.h); the lines here only put it
// into words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "host/process.h"
#include "log/log.h"
#include "phase/phase.h"

// --- The stop with a notice -------------------------------------------------
// An input file whose absence stops a run, in the words of the phase that
// reads it.
struct Notice {
  std::string_view screenText;  // shown in light red after the phase's heading
  bool logged;                  // the configuration's cannot be: no log is known yet
  std::string_view what;        // the file, in the words of the line on standard error
  std::string_view key;         // the configuration key that names the file
  std::string_view hint = {};   // added to the line on standard error
};

// Thrown by the stop with a notice to unwind the phase to RunMaintenance,
// which gives the status back. Nothing is drawn or written after it is
// thrown.
struct RunEnded {
  int status;
};

// The early end for a missing input file at path: the notice in light red
// right after the phase's heading, a bell, the notice logged where the log is
// known, every file closed, the file named on standard error, exit status 1.
// lookalike: a configuration line that looks like the key but does not count.
[[noreturn]] void StopWithNotice(RunProgress& progress, const Notice& notice, std::string_view path,
                                 std::string_view lookalike = {});

// --- The error trap and the unrecoverable end ------------------------------
// A failure ends the run while the data file still stands under its own
// name: the copy this run created goes (when it can), before any error is
// shown, so that a disk it filled has room again for the BBS.
void DiscardCreatedCopy(RunProgress& progress);
// Before that: a run that made purge lines for the log and ends while the
// data file still stands as it was logs that the purge was abandoned, with
// report as the screen shows the failure ("Program Error 5900:1008").
void LogAbandonedPurge(RunProgress& progress, std::string_view report);
// The "Program Error" line for the failure in the current section, every
// file closed, then the line on standard error that tells what happened;
// gives the failure's code as the exit status. A failure inside it ends the
// run through the unrecoverable end.
int ReportProgramError(RunProgress& progress, Failure failure);
// The end for a failure of the system itself (an exception that is no
// Failure): the abandoned purge logged, the copy discarded, the
// unrecoverable end.
int EndInternalFailure(RunProgress& progress, std::string_view detail);
// The end for a failure inside the trap, or an internal failure: its report
// outside the screen model, the key wait when someone is there, the line
// diagnostic on standard error; gives status 255. The lines the log still
// holds go out first.
int EndUnrecoverable(ConsoleState& console, RunLog& log, int code, int section, unsigned segment, unsigned offset,
                     std::string_view diagnostic);

// "5300:1004": the code's last two digits, "00:", the section.
std::string ProgramErrorReport(int code, int section);
// The log line of a failed run that had logged purge lines: "Purge
// abandoned: Program Error 5900:1008; QUINDARA.DAT left as it was", with
// report "Program Error 5900:1008"; a restore's is "Restore abandoned: ...".
std::string AbandonedPurgeLine(std::string_view report, bool restore = false);
// "1A2B:0042": a place in the program's code.
std::string FailureAddressText(unsigned segment, unsigned offset);
// The whole output of the unrecoverable end, line ends included.
std::string UnrecoverableMessage(int code, int section, unsigned segment, unsigned offset);

// --- The stop on request ---------------------------------------------------
// The end for a stop request (SIGTERM, SIGHUP) met before the replacement
// began: the log's held lines out, followed by "Purge abandoned: stopped by
// SIGTERM; QUINDARA.DAT left as it was" where the run made purge lines, the
// copy this run created deleted, colour 7 on 0 and one line end, every file
// closed, the stop said on standard error; gives 128 + the signal's number.
int EndStopped(RunProgress& progress, int signal);

// --- The normal end ----------------------------------------------------------
// The log's held lines, colour 7 on 0, one line end, the closing line after
// it (a dry run's summary, or what the real run did), every file closed, the
// warning of lost log lines on standard error; gives exit status 0.
int FinishRun(RunProgress& progress, int records, int dropped);
// "Dry run: 3 of 11 records would be purged; no file was changed."
Bytes DryRunSummary(int records, int dropped);
// The closing line of a real run: "Purged 3 of 11 records; the old data file
// is kept as QUINDARA.BAK." or "Nothing to purge in 11 records; QUINDARA.DAT
// left as it was."
Bytes RunSummary(int records, int dropped);

// A restore's closing line: "Restored 3 records; the data file before is
// kept as QUINDARA.BAK.", "Nothing to restore: ..." or, in a dry run, "Dry
// run: 3 records would be restored; no file was changed."
Bytes RestoreSummary(int restored, bool dryRun);

// --- The report and the metrics of a run (--report, --metrics) ------------
// How a run ended, as its report names it.
enum class RunEndKind { Purged, Current, Restored, DryRun, Notice, Error, Stopped };
struct RunReporting {
  std::string reportFile;   // host paths; empty: not asked for
  std::string metricsFile;
  std::uint64_t startedAt = 0;  // SteadyClock at the start of the run
  RunEndKind end = RunEndKind::Error;
  int status = 0;
  std::string_view dataFile;    // DOS paths; empty: none (the backup: not made)
  std::string_view backupFile;
};
// The kind of a normal end, from what the run did.
RunEndKind NormalEndKind(const RunProgress& progress);
// At every end past the options: one line of JSON appended to the report,
// the metrics file replaced; a file that cannot be written gives a warning
// on standard error and changes nothing else.
void ReportRunEnd(const RunProgress& progress, const RunReporting& reporting);
// The report's line, without its line feed (wall: the end's moment).
std::string RunReportLine(const RunProgress& progress, const RunReporting& reporting, const WallClock& wall);
// The metrics in the Prometheus text format; lastSuccess: the end of the
// last run with status 0 before this one, 0 when none is known.
std::string RunMetricsText(const RunProgress& progress, const RunReporting& reporting, const WallClock& wall,
                           std::int64_t lastSuccess);
// The last success a metrics file holds; 0 when it holds none.
std::int64_t LastSuccessIn(std::string_view metrics);

// Every end leaves the same way: the screen sent out in full, then the end's
// line on standard error (none when empty). It ends no process itself:
// main does, with the status RunMaintenance gives back.
void SendScreenAndLine(ConsoleState& console, std::string_view diagnostic);

// --- The lines on standard error ---------------------------------------------
// What the run tells the person or the job that started it, in the host's
// terms: one line for every end other than a normal one, and the one warning
// a normal end may give. Each line ends in a line feed and quotes values
// with their control bytes as "?".
// "purvek: user file C:\BBS\USER.BBS (/srv/bbs/BBS/USER.BBS) not found", with
// ": no directory /srv/bbs/BBS" when that is what is missing. An empty path:
// the configuration has no line for the key; lookalike, when not empty, is a
// line that looks like one but does not count, and the line says why.
std::string NoticeDiagnostic(const Notice& notice, std::string_view path, std::string_view lookalike = {});
// What a failure's context tells, without the prefix: its words filled in
// ("cannot delete the old backup C:\QDR\QUINDARA.BAK (/srv/qdr/QUINDARA.BAK):
// it is read-only"), or its reason, or what its code means.
std::string FailureAccount(const Failure& failure);
// "purvek: Program Error 7500:1008: " and the account; report is the
// "Program Error" line's text.
std::string ProgramErrorDiagnostic(std::string_view report, const Failure& failure);
// A failure while the trap reported one: both failures.
std::string TrapFailureDiagnostic(std::string_view report, const Failure& failure, const Failure& inner);
// A failure of the system itself (a C++ exception).
std::string InternalFailureDiagnostic(int section, std::string_view detail);
// "purvek: unknown option "-x"; usage: ...": an option the command line
// holds wrongly (unknown, ambiguous, with a value it does not take or
// without one it needs); afterPath: a part of the path came before it.
std::string OptionErrorDiagnostic(const CommandLineItem& item, bool afterPath);
// "purvek: --max-purge=abc: ..." for a value that is neither a count nor a
// percentage from 0 to 100.
std::string MalformedPurgeLimitDiagnostic(std::string_view option);
// message: what the drive map's reader found wrong.
std::string DriveMapDiagnostic(std::string_view message);
// "purvek: warning: the report /var/log/purvek.json could not be written:
// No space left on device" (what: "report" or "metrics file").
std::string ReportFileWarning(std::string_view what, std::string_view path, std::string_view reason);
// "malformed option "--report": --report takes a file (--report=FILE)".
std::string MalformedFileOptionDiagnostic(std::string_view option);
// The normal end's warning; empty when no line was lost.
std::string LostLogLinesDiagnostic(const RunLog& log);
// "purvek: stopped by SIGTERM in section 1007; QUINDARA.DAT left as it was".
std::string StoppedDiagnostic(std::string_view signalName, int section);

// --- Warnings ----------------------------------------------------------------
// A run that meets a setting under which it quietly does less than the sysop
// most likely meant still does its job, and says so on standard error once
// it has ended, after the end's own line: "purvek: warning: ..." once for
// each. The phases keep the texts (without the prefix) in
// RunProgress::warnings. Every end gives them, and they never change the
// exit status; the normal end adds the warning of lost log lines after them
// (at the other ends the end's own line is what matters).
std::string WarningLines(const RunProgress& progress);
// A LASTUSER value without "\LASTUS": the user file is userFile ("USER.BBS")
// of the current directory, wherever the run was started from.
std::string UserFileInCurrentDirectoryWarning(std::string_view value, std::string_view userFile);
// A configuration line that would have set a key but does not count; why:
// the rule it breaks, consequence: what the run does without it.
std::string KeyDoesNotCountWarning(std::string_view line, std::string_view why, std::string_view consequence);
// A data file in which no line holds "[VERIF": every line is header.
std::string NoRecordMarkerWarning(std::string_view dataFile);
