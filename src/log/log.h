// The BBS log writer. Best-effort: every failure inside is swallowed step by
// step and the run goes on; the current section never changes. The lines of
// a run are gathered and appended in batches, each line with the stamp of the
// moment it was made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/failure.h"
#include "console/console.h"
#include "files/files.h"
#include "host/process.h"

// The two layouts of a log line: Standard, "+ 05 Mar 09:07:03 Purvek  ",
// and the one that LOGSTYLE FD chooses, "+  9:07:03  Purvek:  ", with the
// time of day alone.
enum class LogStyle { Standard, TimeOnly };

// A batch never holds more than this, so that it goes out in one write.
inline constexpr std::size_t kLogBatchBytes = 64 * 1024;
// Nor does a line wait longer than this for the next opening of the log.
inline constexpr std::uint64_t kLogHoldNanoseconds = 1000000000u;

// The prefix of a line ("+ dd Mon hh:mm:ss Purvek  " or its Fd layout) for a
// clock reading. A run makes one line for every dropped record, most of them
// within the same second: the text of the last prefix is kept with what it
// was made from and made again only when that changes.
struct LogStamp {
  bool made = false;
  LogStyle style = LogStyle::Standard;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool roundsUp = false;
  char text[32] = {};
  std::size_t length = 0;
};

// The BBS log of a run, as the configuration file names it, and the lines
// made but not yet appended to it.
struct RunLog {
  Bytes logFile;  // empty: nothing is logged
  LogStyle logStyle = LogStyle::Standard;
  // false: every line is appended at once, in an opening of its own.
  bool gather = true;
  // The held lines, each with its CR LF, in the order they were made.
  Bytes held;
  int heldLines = 0;
  std::uint64_t oldestHeldAt = 0;  // steady clock when the first held line was made
  std::uint64_t clockLag = 0;      // how far that clock may lag, asked then
  // Lines that could not be written (every line of a batch that could not
  // be), and why the last of them could not: a normal end warns of them once.
  int lostLines = 0;
  FailureContext lastLoss;
  // The screen whose failures the writer holds while it appends (a screen
  // that went away is not the log's to report); null: no screen.
  ConsoleState* screen = nullptr;
  LogStamp stamp;  // the prefix of the last line made
};

// Makes the line for message, stamped now, and holds it; the batch goes out
// first when the line would not fit beside it.
void WriteLog(RunLog& log, std::string_view message);
// Appends every held line in one opening of the log (its checks, one write,
// the close). A batch that cannot be written is lost, each of its lines
// counted; nothing is raised. Called before the run deletes or renames a
// file, before a notice or a "Program Error" line is shown, and at every end
// of a run.
void FlushLog(RunLog& log);
// Appends the held lines once the oldest has waited a second, by `now`, a
// reading of the steady clock the caller took a moment ago (0: none, the
// clock is read). A line made after the reading is not yet due. Cheap enough
// to be called for every record of a long loop: inline, at most one reading.
inline void KeepLogCurrentAt(RunLog& log, std::uint64_t now) {
  if (log.heldLines == 0) return;
  if (now == 0) now = SteadyClock();
  // A clock that lags makes the wait look shorter than it was: due that
  // much early, a line never waits longer than a second.
  if (now + log.clockLag >= log.oldestHeldAt + kLogHoldNanoseconds) FlushLog(log);
}
// The same with the clock read now.
inline void KeepLogCurrent(RunLog& log) { KeepLogCurrentAt(log, 0); }
// Counts a line that never reached the log, for a reason of the writer's own.
void NoteLostLine(RunLog& log);
// Appends a caller's text (a name, a record's first field) to a message with
// every control byte (below 32, and 127) as "?"; the other bytes as they are.
void AppendLogText(std::string& message, std::string_view text);

// The log line without its terminator, for the given clock reading,
// appended to out, its prefix kept in stamp (and made again only when the
// clock reading differs from stamp's); false, with out unchanged, when the
// line would be longer than the longest text.
bool AppendLogLine(Bytes& out, LogStamp& stamp, LogStyle style, const HostClock& now, std::string_view message);
