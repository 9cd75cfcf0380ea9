#include "config/config.h"

#include <utility>

#include "base/bytes.h"

namespace {

// Paths the BBS side hands over are cut to the width of its own fields.
constexpr std::size_t kPathWidth = 60;

Bytes CutPath(std::string_view value) { return Bytes(TrimRight(value.substr(0, kPathWidth))); }

// The user file lies next to the "last user" file the key names; only the
// directory part up to its "\LASTUS" is taken.
Bytes UserFileFrom(std::string_view value) {
  const std::size_t at = value.find("\\LASTUS");
  if (at == std::string_view::npos) return "USER.BBS";
  return JoinBytes(value.substr(0, at + 1), "USER.BBS");
}

// "LASTUSER\tC:\BBS\LASTUSER.BBS" and "QDRLOG=C:\QDR" set nothing: only a
// blank ends a key. Such a line is kept so that the end for the missing
// setting can point at it.
void NoteLookalike(RunSettings& settings, std::string_view line) {
  const std::pair<std::string_view, Bytes*> keys[] = {
      {"LASTUSER", &settings.userFileLookalike},
      {"QDRLOG", &settings.dataFileLookalike},
  };
  for (const auto& [key, kept] : keys) {
    if (!kept->empty() || line.size() <= key.size()) continue;
    const char after = line[key.size()];
    if ((after == '\t' || after == '=') && FoldUpper(line.substr(0, key.size())) == key) kept->assign(line);
  }
}

// Why a line that looks like key does not count, for the keys whose
// absence stops nothing: empty when it counts or does not look like it.
std::string_view NearMissOf(std::string_view line, std::string_view key) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line.size() - start <= key.size()) return {};
  if (FoldUpper(line.substr(start, key.size())) != key) return {};
  const char after = line[start + key.size()];
  if (start > 0 && (after == ' ' || after == '\t' || after == '=')) return "a key stands at the start of its line";
  if (after == '\t' || after == '=') return "a key and its value are separated by blanks";
  return {};
}

void NoteNearMisses(ConfigReader& reader, std::string_view line) {
  const std::pair<std::string_view, ConfigReader::NearMiss*> keys[] = {
      {"BBSLOGFILE", &reader.logFileNearMiss},
      {"LOGSTYLE", &reader.logStyleNearMiss},
  };
  for (const auto& [key, kept] : keys) {
    if (!kept->line.empty()) continue;
    const std::string_view why = NearMissOf(line, key);
    if (!why.empty()) *kept = {Bytes(line), why};
  }
}

}  // namespace

// A key stands in the first column and only a blank separates it from its
// value; a line without a blank keeps the value of the last line that had
// one, so "LASTUSER" alone reuses whatever value came before it.
void ApplyConfigLine(ConfigReader& reader, std::string_view line, RunSettings& settings) {
  if (line.size() <= 3) return;
  if (line.front() == ';') return;
  NoteLookalike(settings, line);
  NoteNearMisses(reader, line);
  reader.keyword = FoldUpper(line);
  const std::size_t blank = line.find(' ');
  if (blank != std::string_view::npos) {
    reader.keyword = FoldUpper(line.substr(0, blank));
    reader.value = FoldUpper(TrimBlanks(line.substr(blank + 1)));
  }
  const std::string_view value = reader.value;
  if (reader.keyword == "BBSLOGFILE") {
    settings.logFile = CutPath(value);
    reader.logFileKeyed = true;
  } else if (reader.keyword == "LOGSTYLE") {
    reader.logStyleKeyed = true;
    // The value is folded already; there is no way back to Standard.
    if (value.substr(0, 2) == "FD") settings.logStyle = LogStyle::TimeOnly;
  } else if (reader.keyword == "QDRLOG") {
    settings.dataFile = JoinBytes(CutPath(value), "\\QUINDARA.DAT");
  } else if (reader.keyword == "LASTUSER") {
    settings.userFile = UserFileFrom(value);
    reader.userFileValue = value;
  }
}
