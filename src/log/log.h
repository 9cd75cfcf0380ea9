// The BBS log writer. Best-effort: every failure inside is swallowed step by
// step and the run goes on; the current section never changes.
#pragma once

#include <string_view>

#include "config/config.h"
#include "platform/bytes.h"

#include "platform/process.h"

// Appends one line for message to the BBS log.
void WriteLog(const RunSettings& settings, std::string_view message);

// "05 Mar 94  09:07:03" and a NUL, from one reading of the clock.
Bytes MakeStamp(const HostClock& now);
Bytes TwoDigits(int value);
// The log line without its terminator, for the given clock reading.
Bytes LogLine(LogStyle style, const HostClock& now, std::string_view message);
