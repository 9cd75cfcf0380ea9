// What the run hands every phase: the section now running, the screen, the
// BBS log, the files it works on and what each is to the run. The phases
// (configuration, roster, data file) include this header and the ends',
// never the run's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/failure.h"
#include "console/console.h"
#include "files/files.h"
#include "host/process.h"
#include "log/log.h"
#include "replacement/replacement.h"

// The most records a run may drop (--max-purge). By default a run refuses
// to drop more than half of the records when that is more than 10 of them;
// a count or a percentage of the records replaces that guard, floor and all.
struct PurgeLimit {
  enum class Kind { Half, Count, Percent } kind = Kind::Half;
  std::uint64_t value = 0;  // the count, or the percentage (0 to 100)
};

// What the command line's options ask of a run: one value, read from the
// command line by run/cli.cpp and handed down in RunProgress, all that a
// phase or an end knows of the options. A new option is a field here, a line
// of the option table in run/cli.cpp and its case there.
struct RunOptions {
  // --dry-run: the run goes through every step and its screen but changes
  // no file: no log line, no temporary copy, no delete, no rename.
  bool dryRun = false;
  PurgeLimit purgeLimit;  // --max-purge
  // --whole-names: a record is kept only when its name is a whole entry of
  // the roster.
  bool wholeNames = false;
  // --restore: the lines of the backup that the data file lacks are put
  // back; the user file is not read.
  bool restore = false;
  std::string reportFile;   // --report=FILE, a host path; empty: none
  std::string metricsFile;  // --metrics=FILE, likewise
};

// A record a run dropped or put back, as a report names it: the trimmed
// name and the first field without its blank.
struct NamedRecord {
  Bytes name;
  Bytes first;
};

// The sections of a run, in the order it passes them: the number that the
// error trap and the unrecoverable end name as the place of a failure.
enum Section : int {
  kSectionBanner = 1000,        // the banner drawn
  kSectionConfigPath = 1001,    // where the configuration file is
  kSectionConfigOpen = 1002,    // the configuration file looked for and opened
  kSectionConfigRead = 1003,    // its lines read and the file closed
  kSectionUserFileOpen = 1004,  // the user file opened, its record length
  kSectionUserRecords = 1005,   // the user file's records
  kSectionDataFileOpen = 1006,  // the data file opened, the run lock, the copy created
  kSectionDataCopy = 1007,      // the data file's lines copied or dropped
  kSectionReplace = 1008,       // the purge guard, the replacement, the closing lines
  // A failure of the error trap itself is placed here.
  kLastSection = kSectionReplace,
};

// The part of the run-wide state that every phase writes.
struct RunProgress {
  // The section of the step now running (0 before section 1000); the error
  // trap prints it.
  int currentSection = 0;
  // The screen every phase and end draws on.
  ConsoleState console;
  // The BBS log, known once the configuration file is read.
  RunLog log;
  // The temporary copy this run created, as long as the data file still
  // stands under its own name; empty otherwise. The error trap deletes it,
  // so that a failed copy does not keep a full disk full.
  Bytes createdCopy;
  // That very file: another file of the same name is never deleted.
  FileIdentity createdCopyIdentity;
  // Where it was created (see FilePlace).
  FilePlace createdCopyPlace;
  // What the options ask of this run.
  RunOptions options;
  // What the run did to the records so far, for the report of its end.
  // The records themselves are named only when a report asks for them
  // (namesRecords: a report file is asked for), so that a run without one
  // does no work per record.
  int records = 0;   // the lines after the header that are no comments
  int dropped = 0;   // of them, the records dropped (or that a dry run would drop)
  int restored = 0;  // the lines a restore put back (or would)
  bool namesRecords = false;
  std::vector<NamedRecord> droppedRecords;
  std::vector<NamedRecord> restoredRecords;
  // The backup, once this run made it (the data file got its name).
  bool madeBackup = false;
  // The copy took the data file's place: what the run dropped or put back
  // is gone from (or back in) the data file.
  bool replaced = false;
  // A restore whose backup was deleted before the copy took the data file's
  // place: the copy holds the only generation with the restored lines, and
  // no end deletes it.
  bool keepCreatedCopy = false;
  // How the run ended, for its report: the trap's report ("7500:1006";
  // empty for every other end) and the end's line on standard error.
  std::string endReport;
  std::string endLine;
  // Purge lines made for the log (written, held or lost): a run that fails
  // after them says in the log that the purge did not happen.
  int purgeLines = 0;
  // What each file the run works on is to it ("the user file"), by its
  // canonical path, as the phases name them: the end of a failed run says
  // it of the file the failure is about.
  struct FileRole {
    Bytes dosPath;
    std::string_view role;
  };
  std::vector<FileRole> roles;
  // What the run met that makes it do less than the sysop most likely meant
  // (a user file read from the current directory, a key that does not
  // count, a data file without records): one text each, said on standard
  // error once the run has ended. The phases add them through ends.h.
  std::vector<std::string> warnings;
};

// A stop request (SIGTERM, SIGHUP) met at a step of a phase: it unwinds the
// phase to RunMaintenance, which ends the run through its stop end. Not a
// failure: nothing failed, and the trap's report is not for it.
struct StopRequested {
  int signal;
};

// Exit statuses of the process.
constexpr int kExitNormal = 0;
constexpr int kExitNotice = 1;
constexpr int kExitUsage = 2;  // an unknown option, a malformed PURVEK_DRIVES
constexpr int kExitUnrecoverable = 255;
// A stop request ends a run with 128 + the signal's number, as the shell
// reports a process that the signal ended.
constexpr int kExitStopBase = 128;

// Each phase calls this at the first step of every section it contains;
// a stop requested before stops the run there.
void EnterSection(RunProgress& progress, int section);
// The steps of the phases before the replacement begins (every section's
// first step, every record line, every user record) ask this: once a stop
// was requested, it throws StopRequested and the run goes no further. From
// the backup's second name to the end nothing asks it, so a stop waits there
// for the replacement to finish. Inline: every record line asks.
[[noreturn]] void StopForRequest(int signal);
inline void HonourStopRequest() {
  if (const int signal = StopRequestSignal(); signal != 0) StopForRequest(signal);
}

// The phase names what the file at path is to the run, before it works on it;
// role is a text that lasts as long as the run (a literal).
void NameFileRole(RunProgress& progress, std::string_view path, std::string_view role);
// Gives a failure's context the role of its file, where a phase named one.
void NameRoleIn(const RunProgress& progress, FailureContext& context);
// The context of a failure that a phase raises about the file at path, in
// its own words (see FailureContext::words).
FailureContext AboutFile(std::string_view path, std::string words);
