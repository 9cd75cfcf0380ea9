#include <exception>

#include "log/log.h"

#include "base/failure.h"
#include "console/console.h"
#include "files/files.h"

namespace {

// Appending opens the log with all its checks, which costs far more than the
// line: the lines of a run are held and go out together, in one write that
// the log takes whole or not at all. Each step that fails is abandoned on
// its own and the next one still runs, so a log that cannot be written to is
// still closed. Gives how many bytes of the batch the log holds, with the
// reason noted when that is not all of them. The caller's section is left
// alone, because nothing here takes the context.
std::size_t AppendBatch(RunLog& log) {
  // The table never holds more than the filter's two files here.
  const int number = FreeFileNumber();
  std::size_t kept = 0;
  bool noted = false;
  try {
    OpenFile(log.logFile, number, FileMode::TextAppend);
    try {
      AppendTextBatch(number, log.held, &kept);
    } catch (const Failure& failure) {
      log.lastLoss = failure.context;
      noted = true;
    }
  } catch (const Failure& failure) {
    log.lastLoss = failure.context;
    noted = true;
  }
  try {
    CloseFile(number);
  } catch (const Failure& failure) {
    // What the write handed over is in the log; only a loss needs a reason.
    if (!noted && kept < log.held.size()) log.lastLoss = failure.context;
  }
  return kept;
}

// The whole lines among the first `bytes` bytes of the held ones.
int WholeLinesIn(const Bytes& held, std::size_t bytes) {
  int lines = 0;
  for (std::size_t at = held.find("\r\n"); at != Bytes::npos && at + 2 <= bytes; at = held.find("\r\n", at + 2)) {
    ++lines;
  }
  return lines;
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
    if (!AppendLogLine(log.held, log.stamp, log.logStyle, now, message)) {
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
  std::size_t kept = 0;
  // A screen that went away is not the log's to report: its opening goes on.
  const bool screenHeld = log.screen != nullptr && HoldScreenFailures(*log.screen, true);
  try {
    kept = AppendBatch(log);
  } catch (const Failure&) {
  } catch (const std::exception&) {
  }
  if (log.screen != nullptr) HoldScreenFailures(*log.screen, screenHeld);
  // A batch is lost as a single line would be: every line of it that is not
  // in the log counts, and only those.
  if (kept < log.held.size()) log.lostLines += log.heldLines - WholeLinesIn(log.held, kept);
  log.held.clear();
  log.heldLines = 0;
}

void NoteLostLine(RunLog& log) {
  ++log.lostLines;
  // The warning at the end finds the log's place itself: a long loop of
  // such lines looks nothing up.
  log.lastLoss = Because("a line was too long to be built");
}
