#include <exception>

#include "log/log.h"

#include "base/failure.h"
#include "files/files.h"

namespace {

// Appending opens the log with all its checks, which costs far more than the
// line: the lines of a run are held and go out together. Each step that
// fails is abandoned on its own and the next one still runs, so a log that
// cannot be written to is still closed. False when the batch did not get
// through, with the reason noted. The caller's section is left alone,
// because nothing here takes the context.
bool AppendBatch(RunLog& log) {
  // The table never holds more than the filter's two files here.
  const int number = FreeFileNumber();
  bool lost = false;
  try {
    OpenFile(log.logFile, number, FileMode::TextAppend);
  } catch (const Failure&) {
    lost = true;
    log.lastLoss = LastFileOperation();
  }
  try {
    WriteTextLines(number, log.held);
  } catch (const Failure&) {
    // After a failed opening this only says the file is not open.
    if (!lost) log.lastLoss = LastFileOperation();
    lost = true;
  }
  try {
    CloseFile(number);
  } catch (const Failure&) {
    if (!lost) log.lastLoss = LastFileOperation();
    lost = true;
  }
  return !lost;
}

}  // namespace

// Logging never stops a run.
void WriteLog(RunLog& log, std::string_view message) {
  // Without a log file the opening fails at once and nothing of the line can
  // reach any file or the screen: the steps are not even tried.
  if (log.logFile.empty()) return;
  try {
    const HostClock now = ReadClock();
    // The prefix is short: a line that does not fit beside the held ones
    // sends them first.
    if (log.held.size() + message.size() + 32 > kLogBatchBytes) FlushLog(log);
    if (log.held.capacity() < kLogBatchBytes) log.held.reserve(kLogBatchBytes);
    // A line too long to be built is lost; writing it cut short would only
    // put noise into the BBS's log.
    if (!AppendLogLine(log.held, log.logStyle, now, message)) {
      NoteLostLine(log);
      return;
    }
    log.held.append("\r\n", 2);
    if (log.heldLines++ == 0) {
      log.oldestHeldAt = SteadyClock();
      log.clockLag = SteadyClockLag();
    }
  } catch (const Failure&) {
    NoteLostLine(log);
    return;
  } catch (const std::exception&) {
    NoteLostLine(log);
    return;
  }
  if (!log.gather) FlushLog(log);
}

void FlushLog(RunLog& log) {
  if (log.heldLines == 0) return;
  bool written = false;
  try {
    written = AppendBatch(log);
  } catch (const Failure&) {
  } catch (const std::exception&) {
  }
  // A batch is lost as a single line would be: every line of it counts.
  if (!written) log.lostLines += log.heldLines;
  log.held.clear();
  log.heldLines = 0;
}

void KeepLogCurrent(RunLog& log) {
  if (log.heldLines == 0) return;
  // A clock that lags makes the wait look shorter than it was: due that
  // much early, a line never waits longer than a second.
  if (SteadyClock() - log.oldestHeldAt + log.clockLag >= kLogHoldNanoseconds) FlushLog(log);
}

void NoteLostLine(RunLog& log) {
  ++log.lostLines;
  log.lastLoss = FileNote{};
  log.lastLoss.dosPath = log.logFile;
  log.lastLoss.reason = "a line was too long to be built";
}
