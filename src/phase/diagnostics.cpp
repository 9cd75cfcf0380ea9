// The lines on standard error, all in one place: the notices, the "Program
// Error" of each kind of failure, the unrecoverable end, the usage errors and
// the warning of lost log lines.
#include "phase/diagnostics.h"

#include <cstring>
#include <string>

#include "base/failure.h"
#include "console/console.h"

namespace {

constexpr std::string_view kPrefix = "purvek: ";

constexpr Notice kNotices[] = {
    {" *  QUINDARA.CFG NOT FOUND  * ", false, "configuration file", ""},
    {" *  USER.BBS FILE NOT FOUND  * ", true, "user file", "LASTUSER"},
    {" *  QUINDARA.DAT FILE NOT FOUND  * ", true, "data file", "QDRLOG"},
};

// "C:\BBS\USER.BBS (/srv/bbs/BBS/USER.BBS)"; without the host path when the
// DOS path maps to none.
std::string Place(std::string_view dosPath) {
  std::string place = DosPathOf(dosPath);
  const std::string hostPath = HostPathOf(dosPath);
  if (!hostPath.empty()) place += " (" + hostPath + ")";
  return place;
}

std::string_view LastComponent(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The names of the files a run works on are its own, whatever directory they
// stand in; the configuration file alone may have another name, and it is
// the only file of sections 1001 to 1003.
std::string_view FileRole(std::string_view dosPath, int section) {
  if (section >= 1001 && section <= 1003) return "the configuration file";
  static constexpr std::pair<std::string_view, std::string_view> kRoles[] = {
      {"USER.BBS", "the user file"},
      {"QUINDARA.DAT", "the data file"},
      {"QUINDARA.TMP", "the temporary copy"},
      {"QUINDARA.BAK", "the old backup"},
  };
  for (const auto& [name, role] : kRoles) {
    if (LastComponent(dosPath) == name) return role;
  }
  return "the file";
}

std::string_view Verb(const FileNote& note) {
  switch (note.operation) {
    case FileOperation::None:
      break;
    case FileOperation::Search:
      return "cannot look for";
    case FileOperation::Open:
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
  return "failure code " + std::to_string(code);
}

std::string Reason(const FileNote& note, int code) {
  if (note.reason) return note.reason;
  if (note.hostError != 0) return std::strerror(note.hostError);
  return CodeMeaning(code);
}

// What happened, without the prefix: the failures that have words of their
// own first, then the failing file operation with its reason.
std::string FailureBody(int code, int section, const FileNote& note) {
  const std::string place = Place(note.dosPath);
  const bool onFile = note.operation != FileOperation::None;
  if (code == kBadRecordLength && section == 1004) {
    return "the user file " + place + " names no one: its record length is 0 (a record-size byte of 0, " +
           "or fewer than 162 bytes)";
  }
  if (code == kBadRecordLength && section == 1005) {
    return "the user file " + place + " names no one: none of its records holds a name";
  }
  if (code == kIllegalFunctionCall && section == 1005 && onFile) {
    return "the names in the user file " + place + " add up to more than 32,767 bytes";
  }
  if (code == kOutOfStringSpace) return "memory for text ran out";
  if (code == kInputPastEnd && section == 1007) return "the data file " + place + " holds no line";
  if (code == kPermissionDenied && section == 1008 && note.operation == FileOperation::Identity) {
    const std::string how = note.reason ? std::string(" (") + note.reason + ")" : std::string();
    return "the data file " + place + " changed while it was copied" + how + "; it was left as it was";
  }
  if (code == kPermissionDenied && note.operation == FileOperation::LockDirectory) {
    return "another run is working on the directory of the data file " + place + "; this run changed nothing";
  }
  if (code == kPermissionDenied && section == 1008 && note.operation == FileOperation::LookAgain) {
    return "another program changed the data file " + place + " while it was replaced (" + Reason(note, code) +
           "); the change is only in " + Place(note.newPath);
  }
  if (code == kDeviceUnavailable && Console().screenGone) {
    return "the screen went away: the reader of standard output has gone";
  }
  if (code == kDeviceUnavailable && !onFile) return "there is no screen: standard output is not open";
  if (!onFile) return CodeMeaning(code);
  std::string body(Verb(note));
  body += ' ';
  body += FileRole(note.dosPath, section);
  body += ' ';
  body += place;
  if (note.operation == FileOperation::Rename || note.operation == FileOperation::Link) {
    body += " to " + Place(note.newPath);
  }
  return body + ": " + Reason(note, code);
}

}  // namespace

const Notice& NoticeOf(MissingInput which) { return kNotices[static_cast<int>(which)]; }

std::string NoticeDiagnostic(MissingInput which, std::string_view path) {
  const Notice& notice = NoticeOf(which);
  std::string line(kPrefix);
  line += notice.what;
  if (path.empty()) {
    line += " not found: the configuration file has no ";
    line += notice.key;
    line += " line";
  } else {
    line += ' ';
    line += Place(path);
    line += " not found";
  }
  return line + "\n";
}

std::string ProgramErrorDiagnostic(std::string_view report, int code, int section, const FileNote& note) {
  return std::string(kPrefix) + "Program Error " + std::string(report) + ": " + FailureBody(code, section, note) +
         "\n";
}

std::string TrapFailureDiagnostic(std::string_view report, int code, int section, const FileNote& note,
                                  int innerCode, const FileNote& innerNote) {
  const std::string body = FailureBody(code, section, note);
  const std::string inner = FailureBody(innerCode, 1008, innerNote);
  std::string line = std::string(kPrefix) + "Program Error " + std::string(report) + ": " + body;
  line += inner == body ? "; reporting it failed the same way" : "; reporting it failed: " + inner;
  return line + "\n";
}

std::string InternalFailureDiagnostic(int section, std::string_view detail) {
  return std::string(kPrefix) + "internal failure in section " + std::to_string(section) + ": " +
         std::string(detail) + "\n";
}

std::string UnknownOptionDiagnostic(std::string_view option) {
  return std::string(kPrefix) + "unknown option \"" + std::string(option) +
         "\"; usage: purvek [--dry-run] [--] [DIRECTORY | CONFIG-FILE], or purvek --help\n";
}

std::string DriveMapDiagnostic(std::string_view message) {
  return std::string(kPrefix) + std::string(message) + "\n";
}

std::string LostLogLinesDiagnostic(const RunLog& log) {
  if (log.lostLines == 0) return std::string();
  const std::string_view dosPath = log.lastLoss.dosPath.empty() ? log.logFile : log.lastLoss.dosPath;
  return std::string(kPrefix) + "warning: " + std::to_string(log.lostLines) +
         (log.lostLines == 1 ? " line" : " lines") + " could not be written to the BBS log " + Place(dosPath) +
         ": " + Reason(log.lastLoss, 0) + "\n";
}
