#include "config/config.h"

#include "base/bytes.h"
#include "base/failure.h"
#include "ends/ends.h"
#include "files/files.h"
#include "host/process.h"
#include "phase/phase.h"

namespace {

// Nothing is logged: the log file is not known before this file is read.
constexpr Notice kMissingConfiguration{" *  QUINDARA.CFG NOT FOUND  * ", false, "configuration file", ""};

// The command tail is a text like any other: too long, it names no file.
Bytes PathFromCommandTail(std::string_view commandTail) {
  try {
    CheckTextLength(commandTail.size());
    return ConfigFilePath(commandTail, EnvironmentValue("QDR"));
  } catch (Failure& failure) {
    if (failure.code == kIllegalFunctionCall) failure.context.words = "the command tail is longer than 32,767 bytes";
    throw;
  }
}

}  // namespace

RunSettings LoadSettings(RunProgress& progress, std::string_view commandTail) {
  EnterSection(progress, kSectionConfigPath);
  const Bytes path = PathFromCommandTail(commandTail);
  NameFileRole(progress, path, "the configuration file");

  EnterSection(progress, kSectionConfigOpen);
  // The search comes first: it also rejects a malformed path with its code.
  const bool present = !SearchDirectory(path).empty() && !path.empty();
  if (!present) StopWithNotice(progress, kMissingConfiguration, path);
  const int number = FreeFileNumber();
  // A run as root takes its orders as the file's owner, or from root alone.
  OpenAsOrdersFile(path, number);

  EnterSection(progress, kSectionConfigRead);
  RunSettings settings;
  ConfigReader reader;
  // Editors on both sides may put a byte-order mark before the first key.
  SkipByteOrderMark(number);
  while (!AtFileEnd(number)) ApplyConfigLine(reader, ReadTextLine(number), settings);
  CloseFile(number);
  settings.userFileLookalike = reader.userFileLookalike;
  settings.dataFileLookalike = reader.dataFileLookalike;
  // A dry run writes no log line: its log names no file.
  if (!progress.dryRun) {
    progress.log.logFile = settings.logFile;
    progress.log.logStyle = settings.logStyle;
  }
  return settings;
}
