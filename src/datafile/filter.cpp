#include <string>

#include "datafile/datafile.h"
#include "log/log.h"
#include "platform/console.h"
#include "platform/files.h"
#include "roster/roster.h"
#include "run/run.h"

namespace {

constexpr std::string_view kHeading = "Scanning QUINDARA.DAT: ";
constexpr std::string_view kMarker = "[VERIF";
constexpr int kFirstListRow = 3;
constexpr int kLastListRow = 24;

void WriteAt(int row, int column, std::string_view text) {
  MoveCursor(Console(), row, column);
  WriteText(Console(), text);
}

void DrawHeading() {
  SetColour(Console(), 11, 0);
  WriteAt(3, 5, kHeading);
  SetColour(Console(), 15, 0);
}

// The purge list has filled rows 3 to 24: wipe the whole area (row 25 too;
// 80 blanks fill a row exactly, so nothing scrolls) and start again on row 3.
void StartNewPurgeList(RunContext& context) {
  for (int row = kFirstListRow; row <= kScreenRows; ++row) WriteAt(row, 1, std::string(kScreenColumns, ' '));
  DrawHeading();
  context.displayRow = kFirstListRow;
}

// A record is kept when its name is anywhere in the roster or when it is a
// comment; a dropped one stays on the screen marked, and is logged.
void HandleRecord(RunContext& context, std::string_view line, int tempNumber) {
  const Bytes name = RecordUserName(line);
  WriteAt(context.displayRow, 28, std::string(50, ' '));
  SetColour(Console(), 15, 0);
  WriteAt(context.displayRow, 28, name);
  if (RosterContains(context.roster, name) || (!line.empty() && line.front() == ';')) {
    WriteTextLine(tempNumber, line);
    return;
  }
  SetColour(Console(), 12, 0);
  WriteAt(context.displayRow, 65, " (purged)");
  // Built unbounded: it goes only to the log writer, which drops a line too
  // long for the log rather than let logging end the run.
  std::string message = "User: ";
  message.append(name).append(" @ ").append(RecordFirstField(line)).append(" (Purged)");
  WriteLog(context.settings, message);
  ++context.displayRow;
  if (context.displayRow > kLastListRow) StartNewPurgeList(context);
  context.purged = true;
}

}  // namespace

FilterOutcome FilterDataFile(RunContext& context) {
  EnterSection(context, 1006);
  WriteAt(3, 4, std::string(45, ' '));
  DrawHeading();
  context.displayRow = kFirstListRow;

  const Bytes& dataFile = context.settings.dataFile;
  if (dataFile.empty() || SearchDirectory(dataFile).empty()) {
    StopWithNotice(context, " *  QUINDARA.DAT FILE NOT FOUND  * ",
                   [&context](std::string_view notice) { WriteLog(context.settings, notice); });
  }
  FilterOutcome outcome;
  outcome.tempFile = JoinBytes(FirstDotStem(dataFile), "TMP");
  // A temporary file left by a failed run goes first.
  if (!SearchDirectory(outcome.tempFile).empty()) DeleteFiles(outcome.tempFile);
  const int tempNumber = FreeFileNumber();
  OpenFile(outcome.tempFile, tempNumber, FileMode::TextCreate);
  // The copy will replace the data file: the BBS and the verifier must keep
  // their access to it.
  AdoptFileTraits(tempNumber, dataFile);
  const int dataNumber = FreeFileNumber();
  OpenFile(dataFile, dataNumber, FileMode::TextRead);
  // Taken from the handle at once, so that a record the verifier adds while
  // the copy runs is noticed before the copy replaces the data file.
  outcome.dataIdentity = IdentityOfOpenFile(dataNumber);

  EnterSection(context, 1007);
  do {
    const Bytes line = ReadTextLine(dataNumber);
    if (!context.inVerifiedSection) {
      WriteTextLine(tempNumber, line);
    } else {
      HandleRecord(context, line, tempNumber);
    }
    // Tested after the line is handled: the marker line itself is header.
    if (ContainsBytes(line, kMarker)) context.inVerifiedSection = true;
  } while (!AtFileEnd(dataNumber));

  EnterSection(context, 1008);
  CloseAllFiles();
  outcome.purged = context.purged;
  return outcome;
}
