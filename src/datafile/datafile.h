// The verification data file: the filter that drops the records of deleted
// users into a temporary file, and the replacement that keeps one backup.
#pragma once

#include <string_view>

#include "base/bytes.h"
#include "files/files.h"
#include "replacement/replacement.h"

struct PurgeLimit;
struct RunProgress;
struct RunSettings;
struct UserRoster;

struct FilterOutcome {
  int records = 0;  // the lines after the header that are no comments
  int dropped = 0;  // of them, the records dropped
  int restored = 0; // the lines a restore put back
  Bytes tempFile;
  // Where the data file and the copy are in the directory the run locked,
  // found once: the replacement acts on them there.
  FilePlace dataPlace, tempPlace;
  // The data file as the filter opened it: the replacement refuses to move a
  // data file that has changed since.
  FileIdentity dataIdentity;
  // Both stay open from the copy to the end of the run: the replacement
  // gives the copy the data file's traits handle to handle, and looks at the
  // old data file once more after the copy took its place. 0: not open (a
  // dry run has no copy).
  int dataNumber = 0;
  int tempNumber = 0;
};

// The run dropped at least one record: the copy is to replace the data file.
inline bool Purged(const FilterOutcome& outcome) { return outcome.dropped > 0; }
// The copy differs from the data file: a purge dropped or a restore put back.
inline bool Replaces(const FilterOutcome& outcome) { return outcome.dropped > 0 || outcome.restored > 0; }

// Bytes of path up to and including the first "." of its file-name part.
Bytes FirstDotStem(std::string_view path);
// The user name of a record line: columns 13 to 48, trimmed of blanks. Both
// give a part of the line itself: no copy is made for a record.
std::string_view RecordUserName(std::string_view line);
// The first field of a record line: up to and including its first blank.
std::string_view RecordFirstField(std::string_view line);

// Section 1006 after the existence test: the run lock, the owner check, the
// copy created (outcome.tempFile, numbered in outcome.tempNumber; none in a
// dry run) and the data file opened for reading (its identity in outcome);
// gives the data file's number.
int StartCopy(RunProgress& progress, const Bytes& dataFile, FilterOutcome& outcome);

// Sections 1006 to 1008.
FilterOutcome FilterDataFile(RunProgress& progress, const RunSettings& settings, const UserRoster& roster);
// The start of section 1008: ends the run with 59 when dropping `dropped` of
// `records` records passes the run's purge limit, before any file is closed,
// deleted or renamed. The refusal says how many users the user file at
// userFile named, so that a damaged or foreign one shows at once.
void GuardPurge(RunProgress& progress, const UserRoster& roster, std::string_view userFile, int records, int dropped);
// The value of --max-purge: decimal digits, a count, or followed by "%" a
// percentage from 0 to 100; false when it is neither.
bool ParsePurgeLimit(std::string_view text, PurgeLimit* limit);

// --restore, sections 1006 to 1008: the data file with every line of the
// backup that it lacks put back, into the copy; the user file is not read.
FilterOutcome RestoreDataFile(RunProgress& progress, const RunSettings& settings);

// Section 1008.
void ReplaceDataFile(RunProgress& progress, const RunSettings& settings, const FilterOutcome& outcome);
