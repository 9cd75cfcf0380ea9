#include <string>

#include "config/config.h"
#include "console/console.h"
#include "datafile/datafile.h"
#include "ends/ends.h"
#include "files/files.h"
#include "phase/phase.h"
#include "roster/roster.h"

namespace {

constexpr std::string_view kHeading = "Scanning QUINDARA.DAT: ";
constexpr std::string_view kMarker = "[VERIF";
constexpr int kFirstListRow = 3;
constexpr int kLastListRow = 24;
// Blanks enough for a whole row; the row parts are cut from them.
constexpr std::string_view kBlanks =
    "                                                                                ";
static_assert(kBlanks.size() == kScreenColumns);

constexpr Notice kMissingDataFile{" *  QUINDARA.DAT FILE NOT FOUND  * ", true, "data file", "QDRLOG"};

// What the line loop carries from one line to the next.
struct FilterState {
  RunProgress& progress;
  const UserRoster& roster;
  int tempNumber = 0;               // 0 in a dry run: there is no copy
  int displayRow = kFirstListRow;   // the row on which the next record shows
  bool inVerifiedSection = false;   // the marker line has been read
  int records = 0;                  // lines after the header that are no comments
  int dropped = 0;                  // of them, the records dropped
  // The purge message, built in the same storage for every dropped record.
  std::string message;
};

// A line that stays goes into the copy, when there is one.
void KeepLine(const FilterState& state, std::string_view line) {
  if (state.tempNumber != 0) WriteTextLine(state.tempNumber, line);
}

void DrawHeading() {
  SetColour(Console(), 11, 0);
  WriteAt(Console(), 3, 5, kHeading);
  SetColour(Console(), 15, 0);
}

// The purge list has filled rows 3 to 24: wipe the whole area (row 25 too;
// 80 blanks fill a row exactly, so nothing scrolls) and start again on row 3.
void StartNewPurgeList(FilterState& state) {
  for (int row = kFirstListRow; row <= kScreenRows; ++row) {
    WriteAt(Console(), row, 1, kBlanks);
  }
  DrawHeading();
  state.displayRow = kFirstListRow;
}

// A record is kept when its name is anywhere in the roster or when it is a
// comment; a dropped one stays on the screen marked, and is logged.
void HandleRecord(FilterState& state, std::string_view line) {
  ConsoleState& console = Console();
  const std::string_view name = RecordUserName(line);
  WriteAt(console, state.displayRow, 28, kBlanks.substr(0, 50));
  SetColour(console, 15, 0);
  WriteNameAt(console, state.displayRow, 28, name);
  const bool comment = !line.empty() && line.front() == ';';
  if (!comment) ++state.records;
  if (RosterContains(state.roster, name) || comment) {
    KeepLine(state, line);
    return;
  }
  SetColour(console, 12, 0);
  WriteAt(console, state.displayRow, 65, " (purged)");
  // Built unbounded: it goes only to the log writer, which drops a line too
  // long for the log rather than let logging end the run. The caller's bytes
  // in it never act where the log is shown.
  std::string& message = state.message;
  message.assign("User: ");
  AppendLogText(message, name);
  message.append(" @ ");
  AppendLogText(message, RecordFirstField(line));
  message.append(" (Purged)");
  WriteLog(state.progress.log, message);
  ++state.progress.purgeLines;
  ++state.displayRow;
  if (state.displayRow > kLastListRow) StartNewPurgeList(state);
  ++state.dropped;
}

// Every line of the data file, kept or dropped.
void CopyLines(FilterState& state, int dataNumber) {
  // One line's storage serves every line.
  Bytes line;
  do {
    ReadTextLine(dataNumber, line);
    if (!state.inVerifiedSection) {
      KeepLine(state, line);
    } else {
      HandleRecord(state, line);
    }
    // Tested after the line is handled: the marker line itself is header.
    // Once found it stays found; the records are not searched for it.
    if (!state.inVerifiedSection && ContainsBytes(line, kMarker)) state.inVerifiedSection = true;
    KeepLogCurrent(state.progress.log);
  } while (!AtFileEnd(dataNumber));
}

}  // namespace

FilterOutcome FilterDataFile(RunProgress& progress, const RunSettings& settings, const UserRoster& roster) {
  EnterSection(progress, kSectionDataFileOpen);
  WriteAt(Console(), 3, 4, kBlanks.substr(0, 45));
  DrawHeading();

  const Bytes& dataFile = settings.dataFile;
  FilterOutcome outcome;
  outcome.tempFile = JoinBytes(FirstDotStem(dataFile), "TMP");
  NameFileRole(progress, dataFile, "the data file");
  NameFileRole(progress, outcome.tempFile, "the temporary copy");
  NameFileRole(progress, JoinBytes(FirstDotStem(dataFile), "BAK"), "the old backup");
  if (dataFile.empty() || SearchDirectory(dataFile).empty()) {
    StopWithNotice(progress, kMissingDataFile, dataFile, settings.dataFileLookalike);
  }
  // One run at a time on a data file, a dry run too: before anything in its
  // directory is deleted or opened.
  LockDirectoryOf(dataFile);
  // A run that could not give the new data file the old one's owner and
  // group stops before it creates anything.
  CheckOwnerCanBeKept(dataFile);
  // Nor one whose data file has other names: they could lead anywhere.
  RefuseOtherNames(dataFile, JoinBytes(FirstDotStem(dataFile), "BAK"));
  FilterState state{progress, roster, 0, kFirstListRow, false, 0, 0, {}};
  // A dry run makes no copy, and leaves one that a failed run left.
  if (!progress.dryRun) {
    // Every line made so far is out before a file is deleted or created, so
    // that a log the lines create takes the letter case of the directory as
    // it was. A temporary file left by a failed run goes first.
    FlushLog(progress.log);
    if (!SearchDirectory(outcome.tempFile).empty()) DeleteFiles(outcome.tempFile);
    // Always a new file, for this run alone: an entry of its name that the
    // search did not see (a hidden one) goes first, or the opening refuses.
    state.tempNumber = FreeFileNumber();
    OpenFile(outcome.tempFile, state.tempNumber, FileMode::TextCreate);
    // The copy is this run's: a failure before the data file is moved
    // deletes it (the error trap does).
    progress.createdCopy = outcome.tempFile;
    progress.createdCopyIdentity = IdentityOfOpenFile(state.tempNumber);
  }
  const int dataNumber = FreeFileNumber();
  OpenFile(dataFile, dataNumber, FileMode::TextRead);
  // The file opened has no other name either, or nothing of it is read.
  RefuseOtherNamesOfOpenFile(dataNumber, JoinBytes(FirstDotStem(dataFile), "BAK"));
  // Taken from the handle at once, so that a record the verifier adds while
  // the copy runs is noticed before the copy replaces the data file.
  outcome.dataIdentity = IdentityOfOpenFile(dataNumber);
  // The copy takes the data file's traits only once the data file is the
  // backup; until then nobody the data file keeps out may read it. The
  // access comes from the handle of the file that is copied.
  if (state.tempNumber != 0) LimitCopyAccess(state.tempNumber, dataNumber);

  EnterSection(progress, kSectionDataCopy);
  try {
    CopyLines(state, dataNumber);
  } catch (Failure& failure) {
    // The first line is read before anything tests for the end.
    if (failure.code == kInputPastEnd) failure.context.words = "the data file {file} holds no line";
    throw;
  }

  EnterSection(progress, kSectionReplace);
  GuardPurge(progress, state.records, state.dropped);
  // The files stay open for the replacement.
  outcome.dataNumber = dataNumber;
  outcome.tempNumber = state.tempNumber;
  outcome.records = state.records;
  outcome.dropped = state.dropped;
  return outcome;
}
