#include "config/config.h"

#include "base/bytes.h"

namespace {
constexpr std::string_view kConfigName = "QUINDARA.CFG";
}

// The argument always beats QDR, and only the argument can name the file
// itself. Nothing checks for a backslash at the end or trims blanks there: a
// sysop's "C:\BBS\" gives "C:\BBS\\QUINDARA.CFG", left as it is for the file
// services to judge.
Bytes ConfigFilePath(std::string_view commandTail, std::string_view qdrValue) {
  const Bytes fromEnvironment = FoldUpper(qdrValue);
  const Bytes fromArgument = FoldUpper(TrimLeft(commandTail));
  if (!fromEnvironment.empty() && fromArgument.empty()) {
    return JoinBytes(fromEnvironment, JoinBytes("\\", kConfigName));
  }
  if (!fromArgument.empty()) {
    if (ContainsBytes(fromArgument, ".CFG")) return fromArgument;
    return JoinBytes(fromArgument, JoinBytes("\\", kConfigName));
  }
  return Bytes(kConfigName);
}
