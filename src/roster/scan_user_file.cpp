#include <string>
#include <utility>

#include "base/failure.h"
#include "config/config.h"
#include "console/console.h"
#include "ends/ends.h"
#include "files/files.h"
#include "phase/phase.h"
#include "phase/screen_layout.h"
#include "roster/roster.h"

namespace {

// The record-size byte at offset 161 of the first 240 bytes gives the record
// length in units of 20 bytes.
constexpr int kFirstReadLength = 240;
constexpr std::size_t kRecordSizeOffset = 161;
constexpr int kRecordSizeUnit = 20;

// What wipes the last name shown.
constexpr std::string_view kNameBlanks = "                                    ";
static_assert(kNameBlanks.size() == kRosterNameWidth);

constexpr Notice kMissingUserFile{" *  USER.BBS FILE NOT FOUND  * ", true, "user file", "LASTUSER"};

// The names of every record, each with its NUL, in one text: more than a
// text may hold is a user file no roster can be made of.
void AddNames(Bytes& names, std::string_view entry, std::string_view userFile) {
  try {
    AppendBytes(names, entry);
  } catch (const Failure& failure) {
    if (failure.code != kIllegalFunctionCall) throw;
    Raise(kIllegalFunctionCall, AboutFile(userFile, "the names in the user file {file} add up to more than 32,767 bytes"));
  }
}

// A name entry runs up to and including the record's first NUL; a record
// without one gives an empty entry.
std::string_view NameEntry(std::string_view record) {
  const std::size_t nul = record.find('\0');
  return nul == std::string_view::npos ? std::string_view() : record.substr(0, nul + 1);
}

}  // namespace

UserRoster ScanUserFile(RunProgress& progress, const RunSettings& settings) {
  EnterSection(progress, kSectionUserFileOpen);
  WriteLog(progress.log, "Processing QuinDara Data File");
  WriteAt(progress.console, kHeadingRow, kHeadingWipeColumn, kRowOfBlanks.substr(0, kHeadingWipeBlanks));
  DrawHeading(progress.console, "Scanning USER.BBS: ");

  const Bytes& userFile = settings.userFile;
  NameFileRole(progress, userFile, "the user file");
  // The search is made also for an empty path: a malformed one fails here.
  const bool present = !SearchDirectory(userFile).empty() && !userFile.empty();
  if (!present) StopWithNotice(progress, kMissingUserFile, userFile, settings.userFileLookalike);
  const int number = FreeFileNumber();
  // Read only: the user file is never written.
  OpenRecordFileToRead(userFile, number);
  Bytes record;
  ReadBytesAt(number, 0, record, kFirstReadLength);
  const int recordLength = static_cast<unsigned char>(record[kRecordSizeOffset]) * kRecordSizeUnit;
  // Without a record length no record can be read (a file shorter than 162
  // bytes counts as 0): an empty roster would purge every record, so the run
  // ends before the data file is opened.
  if (recordLength == 0) {
    Raise(kBadRecordLength, AboutFile(userFile, "the user file {file} names no one: its record length is 0 (a "
                                                "record-size byte of 0, or fewer than 162 bytes)"));
  }
  // A user file that is no whole number of records is one the BBS was still
  // writing, or another BBS's format: read as a few names it would purge the
  // records of every user it misses, so it decides nothing.
  const std::int64_t length = RecordFileLength(number);
  if (length % recordLength != 0) {
    Raise(kBadRecordLength, AboutFile(userFile, "the user file {file} is cut short or of another format: its " +
                                                    std::to_string(length) + " bytes are no whole number of " +
                                                    std::to_string(recordLength) +
                                                    "-byte records; the data file was not opened"));
  }

  EnterSection(progress, kSectionUserRecords);
  ConsoleState& console = progress.console;
  Bytes names;
  bool namesSomeone = false;
  std::int64_t offset = 0;
  do {
    ReadBytesAt(number, offset, record, recordLength);
    const std::string_view entry = NameEntry(record);
    WriteAt(console, kHeadingRow, kRosterNameColumn, kNameBlanks);
    WriteNameAt(console, kHeadingRow, kRosterNameColumn, entry);
    AddNames(names, entry, userFile);
    namesSomeone |= entry.size() > 1;
    offset += recordLength;
    // The reading the name's drawing ended with serves the log's check.
    KeepLogCurrentAt(progress.log, TakeLastClockReading(console));
    HonourStopRequest();
  } while (!AtFileEnd(number));
  CloseFile(number);
  // A user file that names nobody (every entry empty or a lone NUL: a
  // foreign layout, records without names) never decides a purge.
  if (!namesSomeone) {
    Raise(kBadRecordLength, AboutFile(userFile, "the user file {file} names no one: none of its records holds a name"));
  }
  return UserRoster(std::move(names));
}
