#include "config/config.h"

#include "platform/files.h"
#include "platform/process.h"
#include "run/run.h"

RunSettings LoadSettings(RunContext& context, std::string_view commandTail) {
  EnterSection(context, 1001);
  const Bytes path = ConfigFilePath(commandTail, EnvironmentValue("QDR"));

  EnterSection(context, 1002);
  // The search comes first: it also rejects a malformed path with its code.
  const bool present = !SearchDirectory(path).empty() && !path.empty();
  // Nothing is logged: the log file is not known before this file is read.
  if (!present) StopWithNotice(context, " *  QUINDARA.CFG NOT FOUND  * ");
  const int number = FreeFileNumber();
  OpenFile(path, number, FileMode::TextRead);

  EnterSection(context, 1003);
  RunSettings settings;
  ConfigReader reader;
  while (!AtFileEnd(number)) ApplyConfigLine(reader, ReadTextLine(number), settings);
  CloseFile(number);
  return settings;
}
