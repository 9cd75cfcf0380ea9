// The error trap: a failure anywhere in the run ends it here with one
// "Program Error" line; a failure while the trap itself runs ends the
// process through the unrecoverable path.
#include <string>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/host.h"
#include "run/ending.h"
#include "run/run.h"
#include "run/trap.h"

namespace {

// The codes that have a message of their own on the unrecoverable path.
bool HasOwnMessage(int code) {
  static constexpr int kCodes[] = {2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24,
                                   25, 27, 40, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61, 62,
                                   63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 80};
  for (int known : kCodes) {
    if (known == code) return true;
  }
  return false;
}

std::string LastTwoDigits(int code) {
  std::string digits = "0" + std::to_string(code);
  return digits.substr(digits.size() - 2);
}

std::string FourHex(unsigned value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kHex[value & 0xF];
    value >>= 4;
  }
  return text;
}

}  // namespace

std::string ProgramErrorReport(int code, int section) {
  return LastTwoDigits(code) + "00:" + std::to_string(section);
}

std::string UnrecoverableMessage(int code, int section, unsigned segment, unsigned offset) {
  std::string message;
  if (code > 255) {
    message = "Internal error";
  } else if (HasOwnMessage(code)) {
    message = "Error " + LastTwoDigits(code) + " occurred";
  } else {
    message = "Unprintable error";
  }
  return "\r\n" + message + " in " + "line " + std::to_string(section) + " of " + "module " +
         "PURVEKP " + " at address " + FourHex(segment) + ":" + FourHex(offset) + "\r\n";
}

void ReportProgramError(RunContext& context, int code) {
  // The handler runs once; a failure inside it is not caught again.
  const int section = context.currentSection;
  try {
    ConsoleState& console = Console();
    WriteLine(console, "");
    WriteLine(console, "");
    WriteLine(console, "Program Error " + ProgramErrorReport(code, section) + " Occured. . .");
    SetColour(console, 7, 0);
    WriteLine(console, "");
    CloseAllFiles();
  } catch (const Failure& inner) {
    unsigned segment = 0, offset = 0;
    FailureAddress(inner, &segment, &offset);
    EndUnrecoverable(inner.code, 1008, segment, offset);
  }
  // A batch job must be able to tell a failed run from a good one.
  EndProcess(code);
}

void EndUnrecoverable(int code, int section, unsigned segment, unsigned offset) {
  ConsoleState& console = Console();
  WriteRawOutput(console, UnrecoverableMessage(code, section, segment, offset));
  try {
    CloseAllFiles();
  } catch (const Failure&) {
    // Nothing is left to report a failure to.
  }
  HostCalls& host = Host();
  if (host.isTerminal(0) && host.isTerminal(1)) {
    WriteRawOutput(console, "\r\nHit any key to return to system");
    host.sleep(500);
    host.waitForKey(0);
    WriteRawOutput(console, "\r\n");
  }
  throw RunEnded{kExitUnrecoverable};
}
