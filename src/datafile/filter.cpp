#include <string>

#include "config/config.h"
#include "console/console.h"
#include "datafile/datafile.h"
#include "ends/ends.h"
#include "files/files.h"
#include "phase/phase.h"
#include "phase/screen_layout.h"
#include "roster/roster.h"

namespace {

constexpr std::string_view kHeading = "Scanning QUINDARA.DAT: ";
constexpr std::string_view kMarker = "[VERIF";

constexpr Notice kMissingDataFile{" *  QUINDARA.DAT FILE NOT FOUND  * ", true, "data file", "QDRLOG"};

// What the line loop carries from one line to the next.
struct FilterState {
  RunProgress& progress;
  const UserRoster& roster;
  ConsoleState& console;
  int tempNumber = 0;               // 0 in a dry run: there is no copy
  int displayRow = kFirstListRow;   // the row on which the next record shows
  bool inVerifiedSection = false;   // the marker line has been read
  int records = 0;                  // lines after the header that are no comments
  int dropped = 0;                  // of them, the records dropped
  // The purge message, built in the same storage for every dropped record.
  std::string message;
};

// A line that stays goes into the copy, when there is one. A write of the
// copy's block may have waited on the disk: the row's clock reading is old
// then, and the log's check reads the clock itself.
void KeepLine(const FilterState& state, std::string_view line) {
  if (state.tempNumber != 0 && !WriteTextLine(state.tempNumber, line)) TakeLastClockReading(state.console);
}

// The purge list has filled rows 3 to 24: wipe the whole area (row 25 too;
// 80 blanks fill a row exactly, so nothing scrolls) and start again on row 3.
void StartNewPurgeList(FilterState& state) {
  WipeRows(state.console, kFirstListRow, kScreenRows);
  DrawHeading(state.console, kHeading);
  state.displayRow = kFirstListRow;
}

// For the run's report: the record as it names it.
void NameDroppedRecord(RunProgress& progress, std::string_view name, std::string_view line) {
  std::string_view first = RecordFirstField(line);
  if (!first.empty() && first.back() == ' ') first.remove_suffix(1);
  progress.droppedRecords.push_back({Bytes(name), Bytes(first)});
}

// A record is kept when its name is anywhere in the roster (with
// --whole-names: when it is a whole entry of it) or when it is a
// comment; a dropped one stays on the screen marked, and is logged.
void HandleRecord(FilterState& state, std::string_view line) {
  ConsoleState& console = state.console;
  const std::string_view name = RecordUserName(line);
  WriteBlanksThenNameAt(console, state.displayRow, kListNameColumn, kListNameBlanks, kTextForeground, kBlack, name);
  const bool comment = !line.empty() && line.front() == ';';
  if (!comment) ++state.records;
  const bool inRoster =
      state.progress.options.wholeNames ? RosterHoldsEntry(state.roster, name) : RosterContains(state.roster, name);
  if (inRoster || comment) {
    KeepLine(state, line);
    return;
  }
  SetColour(console, kPurgedForeground, kBlack);
  WriteAt(console, state.displayRow, kListMarkColumn, " (purged)");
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
  if (state.progress.namesRecords) NameDroppedRecord(state.progress, name, line);
  ++state.displayRow;
  if (state.displayRow > kLastListRow) StartNewPurgeList(state);
  ++state.dropped;
}

// Every line of the data file, kept or dropped.
void CopyLines(FilterState& state, int dataNumber) {
  // The usual line is a view of the read block; one line's storage serves
  // every other.
  Bytes storage;
  bool moreFollows = false;
  do {
    const std::string_view line = ReadTextLineView(dataNumber, storage, moreFollows);
    if (!state.inVerifiedSection) {
      KeepLine(state, line);
    } else {
      HandleRecord(state, line);
    }
    // Tested after the line is handled: the marker line itself is header.
    // Once found it stays found; the records are not searched for it.
    if (!state.inVerifiedSection && ContainsBytes(line, kMarker)) state.inVerifiedSection = true;
    // The reading the record's row ended with serves the log's check.
    KeepLogCurrentAt(state.progress.log, TakeLastClockReading(state.console));
    HonourStopRequest();
  } while (moreFollows || !AtFileEnd(dataNumber));
}

}  // namespace

FilterOutcome FilterDataFile(RunProgress& progress, const RunSettings& settings, const UserRoster& roster) {
  EnterSection(progress, kSectionDataFileOpen);
  WriteAt(progress.console, kHeadingRow, kHeadingWipeColumn, kRowOfBlanks.substr(0, kFilterHeadingWipeBlanks));
  DrawHeading(progress.console, kHeading);

  const Bytes& dataFile = settings.dataFile;
  FilterOutcome outcome;
  outcome.tempFile = JoinBytes(FirstDotStem(dataFile), "TMP");
  NameFileRole(progress, dataFile, "the data file");
  NameFileRole(progress, outcome.tempFile, "the temporary copy");
  NameFileRole(progress, JoinBytes(FirstDotStem(dataFile), "BAK"), "the old backup");
  if (dataFile.empty() || SearchDirectory(dataFile).empty()) {
    StopWithNotice(progress, kMissingDataFile, dataFile, settings.dataFileLookalike);
  }
  const int dataNumber = StartCopy(progress, dataFile, outcome);
  // A record line takes well under 128 bytes: a data file of that many
  // records' bytes asks the roster that many times, and more.
  ExpectLookups(roster, outcome.dataIdentity.size / 128);
  FilterState state{progress, roster, progress.console, outcome.tempNumber, kFirstListRow, false, 0, 0, {}};

  EnterSection(progress, kSectionDataCopy);
  try {
    CopyLines(state, dataNumber);
  } catch (Failure& failure) {
    progress.records = state.records;
    progress.dropped = state.dropped;
    // The first line is read before anything tests for the end.
    if (failure.code == kInputPastEnd) failure.context.words = "the data file {file} holds no line";
    throw;
  }
  // Every line was header: the run did nothing, and says so at its end.
  if (!state.inVerifiedSection) progress.warnings.push_back(NoRecordMarkerWarning(dataFile));

  progress.records = state.records;
  progress.dropped = state.dropped;
  EnterSection(progress, kSectionReplace);
  GuardPurge(progress, roster, settings.userFile, state.records, state.dropped);
  // The files stay open for the replacement.
  outcome.dataNumber = dataNumber;
  outcome.tempNumber = state.tempNumber;
  outcome.records = state.records;
  outcome.dropped = state.dropped;
  return outcome;
}
