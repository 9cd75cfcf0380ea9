#include "log/log.h"

#include "base/failure.h"
#include "files/files.h"

// Logging never stops a run: each step that fails is abandoned on its own and
// the next one still runs, so a log that cannot be written to is still closed.
// The caller's section is left alone, because nothing here takes the context.
void WriteLog(RunLog& log, std::string_view message) {
  // Without a log file the opening fails at once and nothing of the line can
  // reach any file or the screen: the steps are not even tried.
  if (log.logFile.empty()) return;
  Bytes line;
  try {
    const HostClock now = ReadClock();
    line = LogLine(log.logStyle, now, message);
  } catch (const Failure&) {
    // A line too long to be built is lost; writing an empty line instead
    // would only put noise into the BBS's log.
    NoteLostLine(log);
    return;
  }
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
    WriteTextLine(number, line);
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
  if (lost) ++log.lostLines;
}

void NoteLostLine(RunLog& log) {
  ++log.lostLines;
  log.lastLoss = FileNote{};
  log.lastLoss.dosPath = log.logFile;
  log.lastLoss.reason = "a line was too long to be built";
}
