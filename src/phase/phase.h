// What the run hands every phase: the section now running, the BBS log, the
// stop with a notice, and the way every end unwinds to the run. The phases
// (configuration, roster, data file) include this header and never the run's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "files/files.h"
#include "log/log.h"
#include "phase/diagnostics.h"

// The most records a run may drop (--max-purge). By default a run refuses
// to drop more than half of the records when that is more than 10 of them;
// a count or a percentage of the records replaces that guard, floor and all.
struct PurgeLimit {
  enum class Kind { Half, Count, Percent } kind = Kind::Half;
  std::uint64_t value = 0;  // the count, or the percentage (0 to 100)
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
  // The BBS log, known once the configuration file is read.
  RunLog log;
  // The temporary copy this run created, as long as the data file still
  // stands under its own name; empty otherwise. The error trap deletes it,
  // so that a failed copy does not keep a full disk full.
  Bytes createdCopy;
  // That very file: another file of the same name is never deleted.
  FileIdentity createdCopyIdentity;
  // A dry run goes through every step and its screen but changes no file:
  // no log line, no temporary copy, no delete, no rename.
  bool dryRun = false;
  PurgeLimit purgeLimit;
  // Purge lines made for the log (written, held or lost): a run that fails
  // after them says in the log that the purge did not happen.
  int purgeLines = 0;
  // Why the run refused to go on, in its own words, for a failure that no
  // file operation explains (a user file cut short, the purge guard); the
  // error trap's line on standard error gives it.
  std::string refusal;
  // Configuration lines that look like the key of an input file but do not
  // count (a tab or "=" right after the key), by MissingInput; empty where
  // none. The end for a missing setting points at it.
  Bytes keyLookalike[3];
};

// Exit statuses of the process.
constexpr int kExitNormal = 0;
constexpr int kExitNotice = 1;
constexpr int kExitUsage = 2;  // an unknown option, a malformed PURVEK_DRIVES
constexpr int kExitUnrecoverable = 255;

// Thrown by the ends of a run to unwind to RunMaintenance, which gives the
// status back to main. Nothing is drawn or written after it is thrown.
struct RunEnded {
  int status;
};

// Each phase calls this at the first step of every section it contains.
void EnterSection(RunProgress& progress, int section);

// The early end for a missing input file at path: the notice in light red
// right after the phase's heading, a bell, the notice logged where the log is
// known, every file closed, the file named on standard error, exit status 1.
[[noreturn]] void StopWithNotice(RunProgress& progress, MissingInput which, std::string_view path);

// How every end leaves the run: the screen sent out in full, then the end's
// line on standard error (none when empty), then the unwinding to
// RunMaintenance with the exit status. It ends no process itself: main does,
// with the status RunMaintenance gives back.
[[noreturn]] void UnwindRun(int status, std::string_view diagnostic = {});
