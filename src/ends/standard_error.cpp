// The lines on standard error, all in one place: the notices, the "Program
// Error" of each kind of failure, the unrecoverable end, the usage errors and
// the warning of lost log lines. A failure's own context tells what to say;
// the lines here put it together and make it safe to show.
#include <cstring>
#include <string>

#include "ends/ends.h"
#include "files/files.h"

namespace {

constexpr std::string_view kPrefix = "purvek: ";

// "C:\BBS\USER.BBS (/srv/bbs/BBS/USER.BBS)"; without the host path when the
// DOS path maps to none.
std::string PlaceText(const FailurePlace& place) {
  std::string text = place.dosPath;
  if (!place.hostPath.empty()) text += " (" + place.hostPath + ")";
  return text;
}

// The line as it goes out. The values it quotes (configuration values,
// arguments, host names) come from people and files the run does not
// trust: none of their bytes may send a control function to the terminal or
// the mail reader that shows the line.
std::string Line(std::string body) {
  for (char& c : body) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return body + "\n";
}

// A configuration line quoted in a hint: the tab it is about shown as \t;
// any other control byte becomes "?" with the rest of the line.
std::string QuotedConfigLine(std::string_view line) {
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

// What the code means where neither the host nor the system gave a reason.
std::string CodeMeaning(int code) {
  const std::string_view meaning = FailureMeaning(code);
  return meaning.empty() ? "failure code " + std::to_string(code) : std::string(meaning);
}

std::string ReasonText(const FailureContext& context, int code) {
  if (!context.reason.empty()) return context.reason;
  if (context.hostError != 0) return std::strerror(context.hostError);
  return CodeMeaning(code);
}

// The words with their places filled in, in one pass: a path that holds
// "{reason}" stays a path.
std::string FillIn(std::string_view words, const FailureContext& context, int code) {
  std::string text;
  std::size_t at = 0;
  while (at < words.size()) {
    const std::size_t open = words.find('{', at);
    const std::size_t close = open == std::string_view::npos ? open : words.find('}', open);
    if (close == std::string_view::npos) break;
    text.append(words.substr(at, open - at));
    const std::string_view name = words.substr(open + 1, close - open - 1);
    if (name == "role") {
      text += context.role.empty() ? std::string_view("the file") : context.role;
    } else if (name == "file") {
      text += PlaceText(context.file);
    } else if (name == "new") {
      text += PlaceText(context.newName);
    } else if (name == "reason") {
      text += ReasonText(context, code);
    } else {
      text.append(words.substr(open, close - open + 1));
    }
    at = close + 1;
  }
  text.append(words.substr(std::min(at, words.size())));
  return text;
}

}  // namespace

std::string FailureAccount(const Failure& failure) {
  const FailureContext& context = failure.context;
  if (context.words.empty()) return ReasonText(context, failure.code);
  return FillIn(context.words, context, failure.code);
}

std::string NoticeDiagnostic(const Notice& notice, std::string_view path, std::string_view lookalike) {
  std::string line(kPrefix);
  line += notice.what;
  if (path.empty()) {
    line += " not found: the configuration file has no ";
    line += notice.key;
    line += " line";
    if (!lookalike.empty()) {
      line += "; the line " + QuotedConfigLine(lookalike) +
              " does not count: a key and its value are separated by blanks";
    }
  } else {
    const FailurePlace place = PlaceOfFile(path);
    line += ' ';
    line += PlaceText(place);
    // Something else than a file under the name (a directory, a FIFO, a
    // device) is no file the run can use: said so, it is no riddle.
    const std::string_view standing = WhatStandsAt(path);
    if (!standing.empty()) {
      line += " is ";
      line += standing;
      line += ", not a file";
    } else {
      line += " not found";
      if (!place.missingDirectory.empty()) line += ": no directory " + place.missingDirectory;
    }
  }
  if (!notice.hint.empty()) {
    line += "; ";
    line += notice.hint;
  }
  return Line(std::move(line));
}

std::string ProgramErrorDiagnostic(std::string_view report, const Failure& failure) {
  return Line(std::string(kPrefix) + "Program Error " + std::string(report) + ": " + FailureAccount(failure));
}

std::string TrapFailureDiagnostic(std::string_view report, const Failure& failure, const Failure& inner) {
  const std::string body = FailureAccount(failure);
  const std::string innerBody = FailureAccount(inner);
  std::string line = std::string(kPrefix) + "Program Error " + std::string(report) + ": " + body;
  line += innerBody == body ? "; reporting it failed the same way" : "; reporting it failed: " + innerBody;
  return Line(std::move(line));
}

std::string InternalFailureDiagnostic(int section, std::string_view detail) {
  return Line(std::string(kPrefix) + "internal failure in section " + std::to_string(section) + ": " +
              std::string(detail));
}

std::string OptionErrorDiagnostic(const CommandLineItem& item, bool afterPath) {
  using Kind = CommandLineItem::Kind;
  std::string line(kPrefix);
  const std::string quoted = "\"" + item.text + "\"";
  switch (item.kind) {
    case Kind::Ambiguous:
      line += "ambiguous option " + quoted + ": the start of more than one option's name";
      break;
    case Kind::TakesNoValue:
      line += "option " + quoted + " takes no value";
      break;
    case Kind::NeedsValue:
      line += "option " + quoted + " needs a value";
      break;
    default:
      line += "unknown option " + quoted;
      // A letter inside a group of them ("-x" of "-nx").
      if (item.argument != item.text) {
        line += " in \"" + item.argument + "\"";
      }
      break;
  }
  line += "; usage: purvek [OPTION]... [--] [DIRECTORY | CONFIG-FILE], or purvek --help";
  // An option after the path is no part of it: a sysop who meant a path
  // with a "-" in it learns how to say so.
  if (afterPath) line += "; options may stand anywhere, and \"--\" makes the rest a path";
  return Line(std::move(line));
}

std::string MalformedPurgeLimitDiagnostic(std::string_view option) {
  return Line(std::string(kPrefix) + "malformed option \"" + std::string(option) +
              "\": --max-purge takes a count (--max-purge=10) or a percentage from 0 to 100 (--max-purge=50%)");
}

std::string DriveMapDiagnostic(std::string_view message) { return Line(std::string(kPrefix) + std::string(message)); }

std::string ReportFileWarning(std::string_view what, std::string_view path, std::string_view reason) {
  return Line(std::string(kPrefix) + "warning: the " + std::string(what) + " " + std::string(path) +
              " could not be written: " + std::string(reason));
}

std::string MalformedFileOptionDiagnostic(std::string_view option) {
  const std::string name(option.substr(0, option.find('=')));
  return Line(std::string(kPrefix) + "malformed option \"" + std::string(option) + "\": " + name +
              " takes a host file (" + name + "=FILE)");
}

std::string LostLogLinesDiagnostic(const RunLog& log) {
  if (log.lostLines == 0) return std::string();
  const FailureContext& loss = log.lastLoss;
  const FailurePlace place = loss.file.dosPath.empty() ? PlaceOfFile(log.logFile) : loss.file;
  return Line(std::string(kPrefix) + "warning: " + std::to_string(log.lostLines) +
              (log.lostLines == 1 ? " line" : " lines") + " could not be written to the BBS log " + PlaceText(place) +
              ": " + ReasonText(loss, 0));
}

std::string StoppedDiagnostic(std::string_view signalName, int section) {
  return Line(std::string(kPrefix) + "stopped by " + std::string(signalName) + " in section " +
              std::to_string(section) + "; QUINDARA.DAT left as it was");
}

std::string WarningLines(const RunProgress& progress) {
  std::string lines;
  for (const std::string& warning : progress.warnings) lines += Line(std::string(kPrefix) + "warning: " + warning);
  return lines;
}

std::string UserFileInCurrentDirectoryWarning(std::string_view value, std::string_view userFile) {
  return "the LASTUSER value \"" + std::string(value) + "\" holds no \\LASTUS, so the user file is " +
         std::string(userFile) + " of the current directory: " + PlaceText(PlaceOfFile(userFile)) +
         "; a run from another directory reads another file (LASTUSER names the BBS's LASTUSER.BBS, and " +
         std::string(userFile) + " is read beside it)";
}

std::string KeyDoesNotCountWarning(std::string_view line, std::string_view why, std::string_view consequence) {
  return "the configuration line " + QuotedConfigLine(line) + " does not count (" + std::string(why) +
         "): " + std::string(consequence);
}

std::string NoRecordMarkerWarning(std::string_view dataFile) {
  return "no line of the data file " + PlaceText(PlaceOfFile(dataFile)) +
         " holds \"[VERIF\": every line was taken as header, and no record was looked at";
}
