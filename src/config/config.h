// The configuration file QUINDARA.CFG: where it is found and its four keys.
#pragma once

#include <string_view>

#include "base/bytes.h"
#include "log/log.h"

struct RunProgress;

struct RunSettings {
  Bytes logFile;   // at most 60 bytes
  LogStyle logStyle = LogStyle::Standard;
  Bytes dataFile;  // at most 60 bytes followed by "\QUINDARA.DAT"
  Bytes userFile;  // ends in "USER.BBS"
  // The first line that looks like the LASTUSER or the QDRLOG key but does
  // not count (a tab or "=" right after the key); empty where none. The end
  // for a missing setting points at it.
  Bytes userFileLookalike;
  Bytes dataFileLookalike;
};

// The configuration file's path from the command tail and the value of QDR.
Bytes ConfigFilePath(std::string_view commandTail, std::string_view qdrValue);

// The state that persists from one configuration line to the next.
struct ConfigReader {
  Bytes keyword;
  Bytes value;
  // A line that would have set BBSLOGFILE or LOGSTYLE but for a tab or "="
  // after the key or blanks before it, with the rule it breaks; it matters
  // only where no line that counts sets the key (logFileKeyed,
  // logStyleKeyed). Nothing stops for these keys: the run warns instead.
  struct NearMiss {
    Bytes line;
    std::string_view why;
  };
  NearMiss logFileNearMiss;
  NearMiss logStyleNearMiss;
  bool logFileKeyed = false;
  bool logStyleKeyed = false;
  // The value of the LASTUSER line that counted last, as the run used it.
  Bytes userFileValue;
};
// Applies one configuration line to the settings.
void ApplyConfigLine(ConfigReader& reader, std::string_view line, RunSettings& settings);

// Sections 1001 to 1003: finds, tests, reads and closes the configuration
// file. Ends the run with its notice when the file is missing.
// Once read, the log is the one the file names.
RunSettings LoadSettings(RunProgress& progress, std::string_view commandTail);
