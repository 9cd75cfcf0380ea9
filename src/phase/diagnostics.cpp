// The lines on standard error, all in one place: the notices, the "Program
// Error" of each kind of failure, the unrecoverable end, the usage errors and
// the warning of lost log lines.
#include "phase/diagnostics.h"

#include <errno.h>

#include <cstring>
#include <string>

#include "base/failure.h"
#include "console/console.h"
#include "phase/phase.h"

namespace {

// FailureBody leaves this prefix out, so that TrapFailureDiagnostic can join two bodies in one
// line with a single prefix.
constexpr std::string_view kPrefix = "purvek: ";
// What the file services say when a directory of a path is missing.
constexpr const char* kNoDirectoryReason = "a directory of the path does not exist";

// NoticeOf picks an entry by the numeric value of MissingInput, so the order here must stay that
// of the enumeration. The last text is the configuration key that NoticeDiagnostic names when no
// path was given.
constexpr Notice kNotices[] = {
    {" *  QUINDARA.CFG NOT FOUND  * ", false, "configuration file", ""},
    {" *  USER.BBS FILE NOT FOUND  * ", true, "user file", "LASTUSER"},
    {" *  QUINDARA.DAT FILE NOT FOUND  * ", true, "data file", "QDRLOG"},
};

// "C:\BBS\USER.BBS (/srv/bbs/BBS/USER.BBS)"; without the host path when the
// DOS path maps to none. The directory that is missing, when one is.
struct Place {
  std::string text;
  std::string missingDirectory;
};

Place PlaceOf(std::string_view dosPath) {
  Place place{DosPathOf(dosPath), std::string()};
  const HostPlace host = HostPlaceOf(dosPath);
  if (!host.hostPath.empty()) place.text += " (" + host.hostPath + ")";
  place.missingDirectory = host.missingDirectory;
  return place;
}

// The line as it goes out. The values it quotes (configuration values,
// arguments, host names) come from people and files the run does not
// trust: none of their bytes may send a control function to the terminal or
// the mail reader that shows the line.
std::string Line(std::string body) {
  for (char& c : body) {
    // Where plain char is signed, a byte such as 0xE9 is -23 and would pass for a control byte. As
    // unsigned it is 233 and stays as it is.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  // The newline comes after the filter, which would otherwise turn it into "?" too.
  return body + "\n";
}

// A configuration line quoted in a hint: the tab it is about shown as \t;
// any other control byte becomes "?" with the rest of the line.
std::string QuotedConfigLine(std::string_view line) {
  // This has to happen before Line sees the text: Line would replace a raw tab by "?", while a
  // backslash and a "t" are printable and pass through it.
  std::string quoted = "\"";
  for (const char c : line) {
    if (c == '\t') {
      quoted += "\\t";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string_view LastComponent(std::string_view path) {
  // The colon counts as a separator, so "C:USER.BBS" gives "USER.BBS" just as "C:\BBS\USER.BBS"
  // does. A path that ends in a separator gives an empty name. The result is a view into the
  // caller's text and lives no longer than that.
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The names of the files a run works on are its own, whatever directory they
// stand in; the configuration file alone may have another name, and it is
// the only file of sections 1001 to 1003.
std::string_view FileRole(std::string_view dosPath, int section) {
  // The section is tested before the name, so a configuration file that happens to be called
  // USER.BBS is still named as the configuration file.
  if (section >= kSectionConfigPath && section <= kSectionConfigRead) return "the configuration file";
  static constexpr std::pair<std::string_view, std::string_view> kRoles[] = {
      {"USER.BBS", "the user file"},
      {"QUINDARA.DAT", "the data file"},
      {"QUINDARA.TMP", "the temporary copy"},
      {"QUINDARA.BAK", "the old backup"},
  };
  for (const auto& [name, role] : kRoles) {
    // The comparison is exact, letter case included; a name that differs in case is called just
    // "the file".
    if (LastComponent(dosPath) == name) return role;
  }
  return "the file";
}

std::string_view Verb(const FileNote& note) {
  // Without a default label, a compiler that checks enumeration switches can point out an
  // operation added later and not handled here. Such an operation, like None, gives an empty verb;
  // FailureBody returns before it asks for the verb of None.
  switch (note.operation) {
    case FileOperation::None:
      break;
    case FileOperation::Search:
      return "cannot look for";
    case FileOperation::Open:
      // Creating and opening are the same operation and differ only in the mode of the note.
      return note.mode == FileMode::TextCreate ? "cannot create" : "cannot open";
    case FileOperation::Read:
      return "cannot read";
    case FileOperation::Write:
      return "cannot write";
    case FileOperation::Close:
      return "cannot write out and close";
    case FileOperation::Delete:
      return "cannot delete";
    case FileOperation::Rename:
      return "cannot rename";
    case FileOperation::FlushFile:
      return "cannot flush";
    case FileOperation::FlushDirectory:
      return "cannot flush the directory of";
    case FileOperation::LimitAccess:
      return "cannot set the permissions of";
    case FileOperation::Traits:
      return "cannot give the data file's owner and permissions to";
    case FileOperation::Identity:
      return "cannot look at";
    case FileOperation::Link:
      return "cannot link";
    case FileOperation::LockDirectory:
      return "cannot lock the directory of";
    case FileOperation::LookAgain:
      return "cannot look again at";
    case FileOperation::Ownership:
      return "cannot keep the owner and group of";
  }
  return "";
}

// What the code means where neither the host nor the system gave a reason.
std::string CodeMeaning(int code) {
  static constexpr std::pair<int, std::string_view> kMeanings[] = {
      {kIllegalFunctionCall, "an illegal function call"},
      {kOutOfStringSpace, "memory for text ran out"},
      {kBadFileNumber, "a bad file number"},
      {kFileNotFound, "not found"},
      {kBadFileMode, "not allowed in the file's mode"},
      {kFileAlreadyOpen, "it is open already"},
      {kFileAlreadyExists, "a file of that name exists"},
      {kBadRecordLength, "a bad record length"},
      {kDiskFull, "the disk is full"},
      {kInputPastEnd, "input past its end"},
      {kBadRecordNumber, "the position cannot be set"},
      {kBadFileName, "a bad file name"},
      {kTooManyFiles, "too many files"},
      {kDeviceUnavailable, "the device is unavailable"},
      {kPermissionDenied, "permission denied"},
      {kDiskNotReady, "the disk is not ready"},
      {kRenameAcrossDisks, "a rename across disks"},
      {kPathAccessError, "access denied"},
      {kPathNotFound, "path not found"},
  };
  for (const auto& [known, meaning] : kMeanings) {
    if (known == code) return std::string(meaning);
  }
  // An unlisted code is shown by its number, so the result is not empty for any code.
  return "failure code " + std::to_string(code);
}

// A path under a directory that does not exist names that directory.
std::string Reason(const FileNote& note, int code, const Place& place) {
  // A missing directory can show in three ways: in the failure code, in errno, or in the wording
  // of the file services. The wording is compared by content, not by pointer, so
  // kNoDirectoryReason has to match their text letter for letter.
  const bool directoryGone = code == kPathNotFound || note.hostError == ENOENT ||
                             (note.reason != nullptr && std::strcmp(note.reason, kNoDirectoryReason) == 0);
  // Both halves are needed. ENOENT alone may mean that just the file is missing, and a directory
  // that is missing does not explain a failure of another kind.
  if (!place.missingDirectory.empty() && directoryGone) {
    return "no directory " + place.missingDirectory;
  }
  // The most specific explanation wins: the note's own words, then the host's error text, then the
  // general meaning of the code. The text from strerror is copied into the returned string, so a
  // later call cannot change it.
  if (note.reason) return note.reason;
  if (note.hostError != 0) return std::strerror(note.hostError);
  return CodeMeaning(code);
}

// What happened, without the prefix: the failures that have words of their
// own first, then the failing file operation with its reason.
std::string FailureBody(int code, int section, const FileNote& note) {
  // The whole Place is kept, not just its text, because Reason also needs the missing directory.
  const Place where = PlaceOf(note.dosPath);
  const std::string& place = where.text;
  const bool onFile = note.operation != FileOperation::None;
  // One code can stand for different things in different sections, so these cases test the pair. A
  // bad record length at the opening of the user file speaks of its size; the same code while its
  // records are read speaks of names.
  if (code == kBadRecordLength && section == kSectionUserFileOpen) {
    return "the user file " + place + " names no one: its record length is 0 (a record-size byte of 0, " +
           "or fewer than 162 bytes)";
  }
  if (code == kBadRecordLength && section == kSectionUserRecords) {
    return "the user file " + place + " names no one: none of its records holds a name";
  }
  if (code == kIllegalFunctionCall && section == kSectionUserRecords && onFile) {
    return "the names in the user file " + place + " add up to more than 32,767 bytes";
  }
  // This holds with or without a file operation, so it stands ahead of the general sentence, which
  // would blame a file for it.
  if (code == kOutOfStringSpace) return "memory for text ran out";
  if (code == kIllegalFunctionCall && section == kSectionConfigPath && !onFile) {
    return "the command tail is longer than 32,767 bytes";
  }
  if (code == kInputPastEnd && section == kSectionDataCopy) return "the data file " + place + " holds no line";
  // Identity and LookAgain share the code and the section but tell opposite outcomes: here the
  // data file was left alone, while for LookAgain the replacement had begun and the change is to
  // be found only under the note's newPath.
  if (code == kPermissionDenied && section == kSectionReplace && note.operation == FileOperation::Identity) {
    const std::string how = note.reason ? std::string(" (") + note.reason + ")" : std::string();
    return "the data file " + place + " changed while it was copied" + how + "; it was left as it was";
  }
  if (code == kPermissionDenied && note.operation == FileOperation::LockDirectory) {
    return "another run is working on the directory of the data file " + place + "; this run changed nothing";
  }
  if (code == kPermissionDenied && section == kSectionReplace && note.operation == FileOperation::LookAgain) {
    return "another program changed the data file " + place + " while it was replaced (" + Reason(note, code, where) +
           "); the change is only in " + PlaceOf(note.newPath).text;
  }
  // Tested before the next case, which has the same code: a screen that was there and went away
  // would otherwise be reported as one that was not open.
  if (code == kDeviceUnavailable && Console().screenGone) {
    return "the screen went away: the reader of standard output has gone";
  }
  if (code == kDeviceUnavailable && !onFile) return "there is no screen: standard output is not open";
  // From here on the operation is not None, so there is a file to name and something that was done
  // to it.
  if (!onFile) return CodeMeaning(code);
  // A failed rename of C:\BBS\QUINDARA.TMP outside the configuration sections, for example, reads
  // "cannot rename the temporary copy C:\BBS\QUINDARA.TMP", then the host path in parentheses if
  // there is one, " to " with the new path, and after a colon the reason.
  std::string body(Verb(note));
  body += ' ';
  body += FileRole(note.dosPath, section);
  body += ' ';
  body += place;
  if (note.operation == FileOperation::Rename || note.operation == FileOperation::Link) {
    body += " to " + PlaceOf(note.newPath).text;
  }
  return body + ": " + Reason(note, code, where);
}

}  // namespace

// The index is not checked, so each value of MissingInput needs its entry in kNotices. The
// reference points to static data and stays valid for the whole run.
const Notice& NoticeOf(MissingInput which) { return kNotices[static_cast<int>(which)]; }

std::string NoticeDiagnostic(MissingInput which, std::string_view path, std::string_view lookalike) {
  const Notice& notice = NoticeOf(which);
  std::string line(kPrefix);
  line += notice.what;
  // An empty path means that the configuration gave none, so the missing key is reported instead
  // of a place: "purvek: user file not found: the configuration file has no LASTUSER line". The
  // configuration file's own entry has no key, so its notice needs a path.
  if (path.empty()) {
    line += " not found: the configuration file has no ";
    line += notice.key;
    line += " line";
    if (!lookalike.empty()) {
      line += "; the line " + QuotedConfigLine(lookalike) +
              " does not count: a key and its value are separated by blanks";
    }
  } else {
    const Place place = PlaceOf(path);
    line += ' ';
    line += place.text;
    line += " not found";
    if (!place.missingDirectory.empty()) line += ": no directory " + place.missingDirectory;
  }
  return Line(std::move(line));
}

std::string ProgramErrorDiagnostic(std::string_view report, int code, int section, const FileNote& note) {
  // The parts are joined first and filtered once by Line, so a control byte in the report or in a
  // quoted path is caught wherever it came from.
  return Line(std::string(kPrefix) + "Program Error " + std::string(report) + ": " +
              FailureBody(code, section, note));
}

std::string TrapFailureDiagnostic(std::string_view report, int code, int section, const FileNote& note,
                                  int innerCode, const FileNote& innerNote) {
  const std::string body = FailureBody(code, section, note);
  // The second failure is described as one of kLastSection, whatever section the first came from,
  // so the sentences tied to a section are chosen by that one.
  const std::string inner = FailureBody(innerCode, kLastSection, innerNote);
  std::string line = std::string(kPrefix) + "Program Error " + std::string(report) + ": " + body;
  // The finished texts are compared, not the codes: the same code on another file gives another
  // text and is spelled out, while an identical sentence is not printed twice.
  line += inner == body ? "; reporting it failed the same way" : "; reporting it failed: " + inner;
  return Line(std::move(line));
}

std::string InternalFailureDiagnostic(int section, std::string_view detail) {
  return Line(std::string(kPrefix) + "internal failure in section " + std::to_string(section) + ": " +
              std::string(detail));
}

std::string UnknownOptionDiagnostic(std::string_view option) {
  return Line(std::string(kPrefix) + "unknown option \"" + std::string(option) +
              "\"; usage: purvek [--dry-run] [--max-purge=LIMIT] [--] [DIRECTORY | CONFIG-FILE], or purvek --help");
}

std::string MalformedPurgeLimitDiagnostic(std::string_view option) {
  return Line(std::string(kPrefix) + "malformed option \"" + std::string(option) +
              "\": --max-purge takes a count (--max-purge=10) or a percentage from 0 to 100 (--max-purge=50%)");
}

std::string CutShortUserFileRefusal(std::string_view userFile, std::int64_t length, int recordLength) {
  // The text has no prefix and no newline, and its control bytes are still in it;
  // RefusalDiagnostic takes care of all three. The lengths are not tested here. With 1000 bytes
  // and records of 162, six records take 972 and 28 bytes are left over, which is the case the
  // sentence describes.
  return "the user file " + PlaceOf(userFile).text + " is cut short or of another format: its " +
         std::to_string(length) + " bytes are no whole number of " + std::to_string(recordLength) +
         "-byte records; the data file was not opened";
}

std::string PurgeGuardRefusal(int dropped, int records, std::string_view limit) {
  // The noun follows the total, not the number dropped: "1 of 1 record" but "1 of 10 records". The
  // limit is put in as a finished clause after the comma. Like the refusal above, this is a bare
  // sentence for RefusalDiagnostic.
  return "the run would purge " + std::to_string(dropped) + " of " + std::to_string(records) +
         (records == 1 ? " record, " : " records, ") + std::string(limit) +
         "; QUINDARA.DAT was left as it was (--max-purge=100% allows it)";
}

std::string RefusalDiagnostic(std::string_view report, std::string_view refusal) {
  return Line(std::string(kPrefix) + "Program Error " + std::string(report) + ": " + std::string(refusal));
}

std::string DriveMapDiagnostic(std::string_view message) { return Line(std::string(kPrefix) + std::string(message)); }

std::string LostLogLinesDiagnostic(const RunLog& log) {
  // With nothing lost the result is empty, without even a newline, so it can be written out as it
  // is.
  if (log.lostLines == 0) return std::string();
  // A loss that has no path of its own, such as one that did not come from a file operation, is
  // reported against the log the run was given.
  const std::string_view dosPath = log.lastLoss.dosPath.empty() ? log.logFile : log.lastLoss.dosPath;
  const Place place = PlaceOf(dosPath);
  // The count covers all lost lines, but the reason is that of the last loss only. The code is
  // given as 0, so the explanation has to come from the reason or the host error kept in lastLoss;
  // with neither, Reason falls back on CodeMeaning(0).
  return Line(std::string(kPrefix) + "warning: " + std::to_string(log.lostLines) +
              (log.lostLines == 1 ? " line" : " lines") + " could not be written to the BBS log " + place.text +
              ": " + Reason(log.lastLoss, 0, place));
}
