#include "config/config.h"

#include "base/bytes.h"
#include "files/files.h"
#include "host/process.h"
#include "phase/phase.h"

RunSettings LoadSettings(RunProgress& progress, std::string_view commandTail) {
  EnterSection(progress, kSectionConfigPath);
  // The command tail is a text like any other.
  CheckTextLength(commandTail.size());
  const Bytes path = ConfigFilePath(commandTail, EnvironmentValue("QDR"));

  EnterSection(progress, kSectionConfigOpen);
  // The search comes first: it also rejects a malformed path with its code.
  const bool present = !SearchDirectory(path).empty() && !path.empty();
  // Nothing is logged: the log file is not known before this file is read.
  if (!present) StopWithNotice(progress, MissingInput::Configuration, path);
  const int number = FreeFileNumber();
  OpenFile(path, number, FileMode::TextRead);

  EnterSection(progress, kSectionConfigRead);
  RunSettings settings;
  ConfigReader reader;
  // Editors on both sides may put a byte-order mark before the first key.
  SkipByteOrderMark(number);
  while (!AtFileEnd(number)) ApplyConfigLine(reader, ReadTextLine(number), settings);
  CloseFile(number);
  progress.keyLookalike[static_cast<int>(MissingInput::User)] = reader.userFileLookalike;
  progress.keyLookalike[static_cast<int>(MissingInput::Data)] = reader.dataFileLookalike;
  // A dry run writes no log line: its log names no file.
  if (!progress.dryRun) {
    progress.log.logFile = settings.logFile;
    progress.log.logStyle = settings.logStyle;
  }
  return settings;
}
