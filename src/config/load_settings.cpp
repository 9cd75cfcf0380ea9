#include "config/config.h"

#include "base/bytes.h"
#include "base/failure.h"
#include "ends/ends.h"
#include "files/files.h"
#include "host/process.h"
#include "phase/phase.h"

namespace {

// Nothing is logged: the log file is not known before this file is read.
constexpr std::string_view kUserFileName = "USER.BBS";
constexpr Notice kMissingConfiguration{" *  QUINDARA.CFG NOT FOUND  * ", false, "configuration file", ""};
// A host path given as the argument is read as a DOS path on the current
// drive, and then most often names nothing.
constexpr std::string_view kDosPathHint =
    "the argument is a DOS path such as C:\\QDR, and PURVEK_DRIVES maps drives onto host directories";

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

// Settings under which the run quietly does less than the sysop most likely
// meant: said once the run has ended.
void WarnOfQuietSettings(RunProgress& progress, const ConfigReader& reader, const RunSettings& settings) {
  // Only a value without "\LASTUS" leaves the user file without a directory.
  if (settings.userFile == kUserFileName) {
    progress.warnings.push_back(UserFileInCurrentDirectoryWarning(reader.userFileValue, kUserFileName));
  }
  if (!reader.logFileKeyed && !reader.logFileNearMiss.line.empty()) {
    progress.warnings.push_back(
        KeyDoesNotCountWarning(reader.logFileNearMiss.line, reader.logFileNearMiss.why, "the run has no BBS log"));
  }
  if (!reader.logStyleKeyed && !reader.logStyleNearMiss.line.empty()) {
    progress.warnings.push_back(KeyDoesNotCountWarning(reader.logStyleNearMiss.line, reader.logStyleNearMiss.why,
                                                       "the log lines are in the Standard style"));
  }
}

// Finds and opens the configuration file; a host path given as the
// argument gets the hint on every end of these steps.
int OpenConfiguration(RunProgress& progress, std::string_view commandTail) {
  const bool hostPathGiven = !commandTail.empty() && commandTail.front() == '/';
  try {
    EnterSection(progress, kSectionConfigPath);
    const Bytes path = PathFromCommandTail(commandTail);
    NameFileRole(progress, path, "the configuration file");

    EnterSection(progress, kSectionConfigOpen);
    // The search comes first: it also rejects a malformed path with its code.
    const bool present = !SearchDirectory(path).empty() && !path.empty();
    if (!present) {
      Notice notice = kMissingConfiguration;
      if (hostPathGiven) notice.hint = kDosPathHint;
      StopWithNotice(progress, notice, path);
    }
    const int number = FreeFileNumber();
    // A run as root takes its orders as the file's owner, or from root alone.
    OpenAsOrdersFile(path, number);
    return number;
  } catch (Failure& failure) {
    if (hostPathGiven) {
      FailureContext& context = failure.context;
      if (context.words.empty()) context.words = "{reason}";
      context.words += "; ";
      context.words += kDosPathHint;
    }
    throw;
  }
}

}  // namespace

RunSettings LoadSettings(RunProgress& progress, std::string_view commandTail) {
  const int number = OpenConfiguration(progress, commandTail);

  EnterSection(progress, kSectionConfigRead);
  RunSettings settings;
  ConfigReader reader;
  // Editors on both sides may put a byte-order mark before the first key.
  SkipByteOrderMark(number);
  while (!AtFileEnd(number)) ApplyConfigLine(reader, ReadTextLine(number), settings);
  CloseFile(number);
  WarnOfQuietSettings(progress, reader, settings);
  // A dry run writes no log line: its log names no file.
  if (!progress.options.dryRun) {
    progress.log.logFile = settings.logFile;
    progress.log.logStyle = settings.logStyle;
  }
  return settings;
}
