// The BBS log writer. Best-effort: every failure inside is swallowed step by
// step and the run goes on; the current section never changes.
#pragma once

#include <string_view>

#include "base/bytes.h"
#include "files/files.h"
#include "host/process.h"

enum class LogStyle { Standard, Fd };

// The BBS log of a run, as the configuration file names it.
struct RunLog {
  Bytes logFile;  // empty: nothing is logged
  LogStyle logStyle = LogStyle::Standard;
  // Lines that could not be written, and why the last of them could not:
  // a normal end warns of them once.
  int lostLines = 0;
  FileNote lastLoss;
};

// Appends one line for message to the BBS log.
void WriteLog(RunLog& log, std::string_view message);
// Counts a line that never reached the log, for a reason of the writer's own.
void NoteLostLine(RunLog& log);

// "05 Mar 94  09:07:03" and a NUL, from one reading of the clock.
Bytes MakeStamp(const HostClock& now);
Bytes TwoDigits(int value);
// The log line without its terminator, for the given clock reading.
Bytes LogLine(LogStyle style, const HostClock& now, std::string_view message);
