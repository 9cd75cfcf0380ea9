// --restore: the last purge undone without losing what came since. The lines
// of QUINDARA.BAK that the data file lacks go back after the line they
// followed; every line the data file holds stays where it is.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/config.h"
#include "console/console.h"
#include "datafile/datafile.h"
#include "ends/ends.h"
#include "files/files.h"
#include "phase/phase.h"
#include "phase/screen_layout.h"

namespace {

constexpr std::string_view kHeading = "Restoring QUINDARA.DAT: ";
constexpr std::string_view kMarker = "[VERIF";

constexpr Notice kMissingDataFile{" *  QUINDARA.DAT FILE NOT FOUND  * ", true, "data file", "QDRLOG"};
constexpr Notice kMissingBackup{" *  QUINDARA.BAK FILE NOT FOUND  * ", true, "backup", "QDRLOG"};

// Every line of an open text file, in order; the first is read before
// anything tests for the end, so a file without a line fails with 62.
std::vector<Bytes> ReadAllLines(int number, std::string_view words) {
  std::vector<Bytes> lines;
  try {
    do {
      HonourStopRequest();
      lines.emplace_back();
      ReadTextLine(number, lines.back());
    } while (!AtFileEnd(number));
  } catch (Failure& failure) {
    if (failure.code == kInputPastEnd) failure.context.words = std::string(words);
    throw;
  }
  return lines;
}

// Where the records part begins: the first line holding the marker, or the
// end when none does (then every line is header).
std::size_t RecordsStart(const std::vector<Bytes>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (ContainsBytes(lines[i], kMarker)) return i;
  }
  return lines.size();
}

// One line of the new data file, and whether the restore put it back.
struct MergedLine {
  const Bytes* line;
  bool putBack;
};

// The records part of the data file with the backup's missing lines put
// back: each backup line takes the first occurrence not yet taken of the
// same bytes in the data file (an anchor); one without goes right after the
// line the last anchor before it took, or first when none came before it.
std::vector<MergedLine> MergeRecords(const std::vector<Bytes>& data, std::size_t dataStart,
                                     const std::vector<Bytes>& backup, std::size_t backupStart) {
  struct Occurrences {
    std::vector<std::size_t> at;
    std::size_t taken = 0;
  };
  std::unordered_map<std::string_view, Occurrences> index;
  for (std::size_t i = dataStart; i < data.size(); ++i) index[data[i]].at.push_back(i);
  // putBack[k]: the backup lines that go after data line dataStart + k - 1
  // (k = 0: before the first).
  std::vector<std::vector<const Bytes*>> putBack(data.size() - dataStart + 1);
  std::size_t after = 0;
  for (std::size_t i = backupStart; i < backup.size(); ++i) {
    const auto found = index.find(backup[i]);
    if (found != index.end() && found->second.taken < found->second.at.size()) {
      after = found->second.at[found->second.taken++] - dataStart + 1;
    } else {
      putBack[after].push_back(&backup[i]);
    }
  }
  std::vector<MergedLine> merged;
  merged.reserve(data.size() - dataStart + backup.size());
  for (std::size_t k = 0; k < putBack.size(); ++k) {
    if (k > 0) merged.push_back({&data[dataStart + k - 1], false});
    for (const Bytes* line : putBack[k]) merged.push_back({line, true});
  }
  return merged;
}

// What the screen and the log carry from one line to the next.
struct RestoreState {
  RunProgress& progress;
  int tempNumber = 0;  // 0 in a dry run: there is no copy
  int displayRow = kFirstListRow;
  std::string message;
};

// A line put back stays on the screen marked, and is logged.
void MarkPutBack(RestoreState& state, std::string_view line) {
  RunProgress& progress = state.progress;
  const std::string_view name = RecordUserName(line);
  std::string_view first = RecordFirstField(line);
  std::string& message = state.message;
  message.assign("User: ");
  AppendLogText(message, name);
  message.append(" @ ");
  AppendLogText(message, first);
  message.append(" (Restored)");
  WriteLog(progress.log, message);
  ++progress.purgeLines;
  ++progress.restored;
  if (progress.namesRecords) {
    if (!first.empty() && first.back() == ' ') first.remove_suffix(1);
    progress.restoredRecords.push_back({Bytes(name), Bytes(first)});
  }
}

void ShowLine(RestoreState& state, std::string_view line, bool putBack) {
  ConsoleState& console = state.progress.console;
  WriteAt(console, state.displayRow, kListNameColumn, kRowOfBlanks.substr(0, kListNameBlanks));
  SetColour(console, kTextForeground, kBlack);
  WriteNameAt(console, state.displayRow, kListNameColumn, RecordUserName(line));
  if (!putBack) return;
  SetColour(console, kRestoredForeground, kBlack);
  WriteAt(console, state.displayRow, kListMarkColumn, " (restored)");
  if (++state.displayRow <= kLastListRow) return;
  // The list has filled rows 3 to 24: the whole area is wiped (row 25 too)
  // and the list starts again on row 3.
  for (int row = kFirstListRow; row <= kScreenRows; ++row) WriteAt(console, row, 1, kRowOfBlanks);
  DrawHeading(console, kHeading);
  state.displayRow = kFirstListRow;
}

// The new data file: the header, then the records part, the marker line
// first; every record line that is no comment shown.
void WriteMerged(RestoreState& state, const std::vector<Bytes>& header, const std::vector<MergedLine>& merged) {
  for (const Bytes& line : header) {
    if (state.tempNumber != 0) WriteTextLine(state.tempNumber, line);
  }
  for (std::size_t i = 0; i < merged.size(); ++i) {
    HonourStopRequest();
    const std::string_view line = *merged[i].line;
    if (state.tempNumber != 0) WriteTextLine(state.tempNumber, line);
    KeepLogCurrent(state.progress.log);
    // The marker line is no record, also when it is put back (a data file
    // that lost everything from it on).
    if (i == 0) continue;
    const bool comment = !line.empty() && line.front() == ';';
    if (!comment) ++state.progress.records;
    if (merged[i].putBack) MarkPutBack(state, line);
    if (!comment) ShowLine(state, line, merged[i].putBack);
  }
}

}  // namespace

FilterOutcome RestoreDataFile(RunProgress& progress, const RunSettings& settings) {
  EnterSection(progress, kSectionDataFileOpen);
  // The user file is not read: its heading's row is cleared as its section
  // would clear it, and the processing starts here.
  WriteLog(progress.log, "Processing QuinDara Data File");
  WriteAt(progress.console, kHeadingRow, kHeadingWipeColumn, kRowOfBlanks.substr(0, kHeadingWipeBlanks));
  DrawHeading(progress.console, kHeading);

  const Bytes& dataFile = settings.dataFile;
  FilterOutcome outcome;
  outcome.tempFile = JoinBytes(FirstDotStem(dataFile), "TMP");
  const Bytes backupFile = JoinBytes(FirstDotStem(dataFile), "BAK");
  NameFileRole(progress, dataFile, "the data file");
  NameFileRole(progress, outcome.tempFile, "the temporary copy");
  NameFileRole(progress, backupFile, "the backup");
  if (dataFile.empty() || SearchDirectory(dataFile).empty()) {
    StopWithNotice(progress, kMissingDataFile, dataFile, settings.dataFileLookalike);
  }
  if (SearchDirectory(backupFile).empty()) StopWithNotice(progress, kMissingBackup, backupFile);
  const int dataNumber = StartCopy(progress, dataFile, outcome);
  const int backupNumber = FreeFileNumber();
  OpenFile(backupFile, backupNumber, FileMode::TextRead);

  EnterSection(progress, kSectionDataCopy);
  const std::vector<Bytes> data = ReadAllLines(dataNumber, "the data file {file} holds no line");
  const std::vector<Bytes> backup = ReadAllLines(backupNumber, "the backup {file} holds no line");
  CloseFile(backupNumber);
  const std::size_t dataStart = RecordsStart(data);
  const std::size_t backupStart = RecordsStart(backup);
  // A backup of another data file would put back lines that never were
  // this one's: its header must be this one's, byte for byte.
  if (dataStart != backupStart || !std::equal(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(dataStart),
                                              backup.begin())) {
    EnterSection(progress, kSectionReplace);
    Raise(kBadRecordLength, AboutFile(backupFile, "{file} is not a backup of this data file: their lines before the "
                                                  "first line holding [VERIF differ; no file was changed"));
  }
  const std::vector<Bytes> header(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(dataStart));
  RestoreState state{progress, outcome.tempNumber, kFirstListRow, {}};
  WriteMerged(state, header, MergeRecords(data, dataStart, backup, backupStart));

  EnterSection(progress, kSectionReplace);
  // The files stay open for the replacement.
  outcome.dataNumber = dataNumber;
  outcome.records = progress.records;
  outcome.restored = progress.restored;
  return outcome;
}
